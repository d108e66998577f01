// The fleet on a map: Leaflet for the view (tiles when the dashboard names a tile server, zoom,
// pan, scale bar), supercluster for grouping vehicles that would sit on each other, and one
// canvas over the map on which every vehicle, cluster, trail and label is drawn. A change of
// positions only redraws the canvas: no element per vehicle is made or moved, so thousands of
// vehicles stay smooth. Names are drawn as text on the canvas, never parsed as markup.
"use strict";

const MAP_CLUSTER_RADIUS = 44;   // px: vehicles nearer than this on the screen form a cluster
const MAP_CLUSTER_UNTIL = 15;    // from this zoom on every vehicle is drawn alone
const MAP_MARKER_RADIUS = 7;
const MAP_LABEL_FONT = "13px 'DejaVu Sans', 'Segoe UI', Helvetica, Arial, sans-serif";
const MAP_LABEL_MOST = 400;      // labels drawn at once, the rest left off
const MAP_LABEL_MOST_CHARS = 40; // longer names are clipped on the map
const MAP_FLASH_MS = 400;
const MAP_COLOURS = {
  online: "#3fb950", offline: "#6e7681", unknown: "#9da7b3", alarm: "#ff4d4f", flash: "#ffd3d3",
  stale: "rgba(110, 118, 129, 0.5)", trail: "rgba(88, 166, 255, 0.55)", cluster: "#1f6feb",
  grid: "rgba(139, 148, 158, 0.25)", gridText: "rgba(139, 148, 158, 0.8)", outline: "#0a0f16",
  text: "#d8dee9", selected: "#ffffff",
};

function mapNiceStep(span) {
  const raw = span / 6;
  const power = Math.pow(10, Math.floor(Math.log10(raw)));
  for (const factor of [1, 2, 5]) if (raw <= factor * power) return factor * power;
  return 10 * power;
}

function clipText(text, most) {
  return text.length > most ? text.slice(0, most - 1) + "…" : text;
}

// Label boxes placed so far in this frame, in cells of a coarse grid, for quick overlap tests.
class LabelSpace {
  constructor() { this.cells = new Map(); }

  cellKeys(box) {
    const keys = [];
    for (let cx = Math.floor(box.x / 64); cx <= Math.floor((box.x + box.w) / 64); cx++)
      for (let cy = Math.floor(box.y / 32); cy <= Math.floor((box.y + box.h) / 32); cy++) keys.push(cx + ":" + cy);
    return keys;
  }

  // Takes the box when nothing placed overlaps it.
  take(box) {
    const keys = this.cellKeys(box);
    for (const key of keys)
      for (const other of this.cells.get(key) || [])
        if (box.x < other.x + other.w && other.x < box.x + box.w && box.y < other.y + other.h && other.y < box.y + box.h)
          return false;
    for (const key of keys) {
      if (!this.cells.has(key)) this.cells.set(key, []);
      this.cells.get(key).push(box);
    }
    return true;
  }
}

class FleetMap {
  // element: where the map goes; tiles: a {z}/{x}/{y} URL or ""; onSelect(devid) on a click.
  constructor(element, tiles, onSelect) {
    this.onSelect = onSelect;
    this.vehicles = new Map();   // devid -> {devid, name, online, trail, alarm}
    this.selected = "";
    this.stale = false;
    this.follow = false;
    this.fitted = 0;             // vehicles in view when the map last fitted itself
    this.handled = false;        // the map has been zoomed or moved by hand
    this.index = null;
    this.indexDirty = true;
    this.drawn = [];
    this.frames = [];            // the times of the last frames drawn, for the bench
    this.drawPending = false;
    this.flashOn = false;
    this.flashTimer = 0;

    this.map = L.map(element, {
      zoomAnimation: false, fadeAnimation: false, markerZoomAnimation: false,
      attributionControl: false, worldCopyJump: false, minZoom: 2, maxZoom: 19,
    });
    this.map.setView([0, 0], 2);
    if (tiles) L.tileLayer(tiles, { maxZoom: 19, crossOrigin: false }).addTo(this.map);
    L.control.scale({ imperial: false, maxWidth: 160 }).addTo(this.map);
    this.addFitControl();

    this.canvas = L.DomUtil.create("canvas", "fleet-canvas", this.map.getContainer());
    this.context = this.canvas.getContext("2d");
    for (const name of ["move", "zoom", "resize", "viewreset"]) this.map.on(name, () => this.schedule());
    this.map.on("dragstart", () => { this.follow = false; });
    for (const name of ["mousedown", "wheel", "touchstart", "keydown"])
      this.map.getContainer().addEventListener(name, () => { this.handled = true; }, { passive: true });
    this.map.on("click", (event) => this.click(event.containerPoint));
    // The panel's size follows the window: the map is told, and fits itself again if not handled.
    new ResizeObserver(() => {
      this.map.invalidateSize({ pan: false });
      if (!this.handled) this.fit();
      this.schedule();
    }).observe(element);
  }

  addFitControl() {
    const fit = L.control({ position: "topleft" });
    fit.onAdd = () => {
      const button = L.DomUtil.create("button", "fit-fleet");
      button.type = "button";
      button.textContent = "Fit fleet";
      button.title = "show every vehicle";
      L.DomEvent.disableClickPropagation(button);
      L.DomEvent.on(button, "click", () => this.fit());
      return button;
    };
    fit.addTo(this.map);
  }

  // The vehicles as the page knows them; only those with a position are drawn.
  update(devices, openAlarmDevices, selected, stale) {
    for (const known of devices) {
      if (!known.trail.length) continue;
      const last = known.trail[known.trail.length - 1];
      const alarm = openAlarmDevices.has(known.devid);
      let vehicle = this.vehicles.get(known.devid);
      if (!vehicle) {
        vehicle = { devid: known.devid, feature: { type: "Feature", properties: { devid: known.devid, alarm: 0 },
          geometry: { type: "Point", coordinates: [last.lng, last.lat] } } };
        this.vehicles.set(known.devid, vehicle);
        this.indexDirty = true;
      }
      const where = vehicle.feature.geometry.coordinates;
      if (where[0] !== last.lng || where[1] !== last.lat || vehicle.feature.properties.alarm !== (alarm ? 1 : 0)) {
        where[0] = last.lng;
        where[1] = last.lat;
        vehicle.feature.properties.alarm = alarm ? 1 : 0;
        this.indexDirty = true;
      }
      vehicle.name = known.name;
      vehicle.online = known.online;
      vehicle.trail = known.trail;
      vehicle.alarm = alarm;
    }
    this.selected = selected;
    this.stale = stale;
    // Until it is handled, the map keeps the whole fleet in view as vehicles come and go.
    if (!this.handled && (this.vehicles.size !== this.fitted || this.someOutOfView())) this.fit();
    if (this.follow && this.vehicles.has(this.selected)) this.keepInView(this.vehicles.get(this.selected));
    this.schedule();
  }

  someOutOfView() {
    const bounds = this.map.getBounds();
    for (const vehicle of this.vehicles.values()) {
      const [lng, lat] = vehicle.feature.geometry.coordinates;
      if (!bounds.contains([lat, lng])) return true;
    }
    return false;
  }

  fit() {
    if (!this.vehicles.size) return;
    this.fitted = this.vehicles.size;
    let south = 90, west = 180, north = -90, east = -180;
    for (const vehicle of this.vehicles.values()) {
      const [lng, lat] = vehicle.feature.geometry.coordinates;
      south = Math.min(south, lat); north = Math.max(north, lat);
      west = Math.min(west, lng); east = Math.max(east, lng);
    }
    this.map.fitBounds([[south, west], [north, east]], { padding: [40, 40], maxZoom: 16 });
  }

  // Centres a vehicle and keeps it in view as it moves, until the map is dragged.
  locate(devid) {
    const vehicle = this.vehicles.get(devid);
    if (!vehicle) return false;
    const [lng, lat] = vehicle.feature.geometry.coordinates;
    this.map.setView([lat, lng], Math.max(this.map.getZoom(), MAP_CLUSTER_UNTIL));
    this.follow = true;
    return true;
  }

  keepInView(vehicle) {
    const [lng, lat] = vehicle.feature.geometry.coordinates;
    const point = this.map.latLngToContainerPoint([lat, lng]);
    const size = this.map.getSize();
    if (point.x < size.x * 0.2 || point.x > size.x * 0.8 || point.y < size.y * 0.2 || point.y > size.y * 0.8)
      this.map.panTo([lat, lng], { animate: false });
  }

  click(point) {
    let best = null, bestDistance = 16;
    for (const item of this.drawn) {
      const distance = Math.hypot(item.x - point.x, item.y - point.y);
      if (distance < bestDistance) { best = item; bestDistance = distance; }
    }
    if (!best) return;
    if (best.kind === "cluster") {
      const zoom = Math.min(this.index.getClusterExpansionZoom(best.id), this.map.getMaxZoom());
      this.map.setView([best.lat, best.lng], zoom);
    } else {
      this.onSelect(best.devid);
    }
  }

  schedule() {
    if (this.drawPending) return;
    this.drawPending = true;
    requestAnimationFrame(() => {
      this.drawPending = false;
      this.draw();
    });
  }

  rebuildIndex() {
    this.index = new Supercluster({
      radius: MAP_CLUSTER_RADIUS, maxZoom: MAP_CLUSTER_UNTIL - 1, minPoints: 2,
      map: (properties) => ({ alarms: properties.alarm }),
      reduce: (sum, properties) => { sum.alarms += properties.alarms; },
    });
    this.index.load([...this.vehicles.values()].map((vehicle) => vehicle.feature));
    this.indexDirty = false;
  }

  draw() {
    const started = performance.now();
    const size = this.map.getSize();
    const ratio = window.devicePixelRatio || 1;
    if (this.canvas.width !== size.x * ratio || this.canvas.height !== size.y * ratio) {
      this.canvas.width = size.x * ratio;
      this.canvas.height = size.y * ratio;
      this.canvas.style.width = size.x + "px";
      this.canvas.style.height = size.y + "px";
    }
    const ctx = this.context;
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, size.x, size.y);
    this.drawGrid(ctx, size);
    if (this.indexDirty) this.rebuildIndex();

    const bounds = this.map.getBounds().pad(0.2);
    const zoom = Math.round(this.map.getZoom());
    const items = this.index.getClusters(
      [Math.max(-180, bounds.getWest()), Math.max(-85, bounds.getSouth()),
        Math.min(180, bounds.getEast()), Math.min(85, bounds.getNorth())], zoom);
    const drawn = [];
    const alone = [];
    for (const item of items) {
      const [lng, lat] = item.geometry.coordinates;
      const point = this.map.latLngToContainerPoint([lat, lng]);
      if (item.properties.cluster) {
        drawn.push({ kind: "cluster", id: item.properties.cluster_id, count: item.properties.point_count,
          alarms: item.properties.alarms, lat: lat, lng: lng, x: point.x, y: point.y });
      } else {
        const vehicle = this.vehicles.get(item.properties.devid);
        alone.push(vehicle);
        drawn.push({ kind: "vehicle", devid: vehicle.devid, lat: lat, lng: lng, x: point.x, y: point.y,
          online: vehicle.online === null || vehicle.online === undefined ? "" : vehicle.online ? "1" : "0",
          alarm: vehicle.alarm ? "1" : "0", stale: this.stale ? "1" : "0", trail: vehicle.trail.length,
          label: null, vehicle: vehicle });
      }
    }
    for (const vehicle of alone) this.drawTrail(ctx, vehicle);
    for (const item of drawn) {
      if (item.kind === "cluster") this.drawCluster(ctx, item);
      else this.drawVehicle(ctx, item);
    }
    this.drawLabels(ctx, drawn);
    for (const item of drawn) delete item.vehicle;
    this.drawn = drawn;
    this.keepFlashing(drawn);
    this.frames.push({ at: started, took: performance.now() - started });
    if (this.frames.length > 2000) this.frames.splice(0, 1000);
  }

  drawGrid(ctx, size) {
    const bounds = this.map.getBounds();
    const west = bounds.getWest(), east = bounds.getEast(), south = bounds.getSouth(), north = bounds.getNorth();
    const lngStep = mapNiceStep(east - west), latStep = mapNiceStep(north - south);
    const digits = (step) => Math.max(0, -Math.floor(Math.log10(step)));
    ctx.strokeStyle = MAP_COLOURS.grid;
    ctx.fillStyle = MAP_COLOURS.gridText;
    ctx.lineWidth = 1;
    ctx.font = "11px 'DejaVu Sans', sans-serif";
    ctx.beginPath();
    for (let lng = Math.ceil(west / lngStep) * lngStep; lng <= east; lng += lngStep) {
      const x = Math.round(this.map.latLngToContainerPoint([south, lng]).x) + 0.5;
      ctx.moveTo(x, 0);
      ctx.lineTo(x, size.y);
      ctx.fillText(lng.toFixed(digits(lngStep)) + "°", x + 4, size.y - 28);
    }
    for (let lat = Math.ceil(south / latStep) * latStep; lat <= north; lat += latStep) {
      const y = Math.round(this.map.latLngToContainerPoint([lat, west]).y) + 0.5;
      ctx.moveTo(0, y);
      ctx.lineTo(size.x, y);
      ctx.textAlign = "right";  // on the right, clear of the zoom buttons
      ctx.fillText(lat.toFixed(digits(latStep)) + "°", size.x - 6, y - 4);
      ctx.textAlign = "start";
    }
    ctx.stroke();
  }

  drawTrail(ctx, vehicle) {
    if (vehicle.trail.length < 2) return;
    ctx.strokeStyle = this.stale || vehicle.online === false ? MAP_COLOURS.stale : MAP_COLOURS.trail;
    ctx.lineWidth = 3;
    ctx.lineJoin = "round";
    ctx.beginPath();
    vehicle.trail.forEach((step, at) => {
      const point = this.map.latLngToContainerPoint([step.lat, step.lng]);
      if (at) ctx.lineTo(point.x, point.y);
      else ctx.moveTo(point.x, point.y);
    });
    ctx.stroke();
  }

  drawCluster(ctx, item) {
    const radius = 13 + Math.min(14, Math.log2(item.count) * 2.2);
    ctx.beginPath();
    ctx.arc(item.x, item.y, radius, 0, 2 * Math.PI);
    ctx.fillStyle = this.stale ? MAP_COLOURS.stale : MAP_COLOURS.cluster;
    ctx.fill();
    ctx.lineWidth = 3;
    ctx.strokeStyle = item.alarms && !this.stale ? MAP_COLOURS.alarm : MAP_COLOURS.outline;
    ctx.stroke();
    ctx.fillStyle = "#ffffff";
    ctx.font = "bold 12px 'DejaVu Sans', sans-serif";
    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    ctx.fillText(String(item.count), item.x, item.y);
    ctx.textAlign = "start";
    ctx.textBaseline = "alphabetic";
    item.radius = radius;
  }

  drawVehicle(ctx, item) {
    const vehicle = item.vehicle;
    let fill = vehicle.online === true ? MAP_COLOURS.online
      : vehicle.online === false ? MAP_COLOURS.offline : MAP_COLOURS.unknown;
    if (vehicle.alarm) fill = this.flashOn ? MAP_COLOURS.flash : MAP_COLOURS.alarm;
    if (this.stale) fill = MAP_COLOURS.stale;
    ctx.beginPath();
    ctx.arc(item.x, item.y, MAP_MARKER_RADIUS, 0, 2 * Math.PI);
    ctx.fillStyle = fill;
    ctx.fill();
    ctx.lineWidth = 2;
    ctx.strokeStyle = vehicle.devid === this.selected ? MAP_COLOURS.selected : MAP_COLOURS.outline;
    ctx.stroke();
    item.fill = fill;
  }

  // Selected and alarmed vehicles first, then the others; a label that would cover another,
  // or a marker, is left off.
  drawLabels(ctx, drawn) {
    const space = new LabelSpace();
    for (const item of drawn) {
      const r = item.kind === "cluster" ? item.radius : MAP_MARKER_RADIUS;
      space.take({ x: item.x - r, y: item.y - r, w: 2 * r, h: 2 * r });
    }
    const rank = (item) => (item.devid === this.selected ? 0 : item.alarm === "1" ? 1 : 2);
    const vehicles = drawn.filter((item) => item.kind === "vehicle").sort((a, b) => rank(a) - rank(b));
    ctx.font = MAP_LABEL_FONT;
    ctx.lineWidth = 4;
    ctx.lineJoin = "round";
    ctx.strokeStyle = MAP_COLOURS.outline;
    let placed = 0;
    for (const item of vehicles) {
      if (placed >= MAP_LABEL_MOST) break;
      const text = clipText(item.vehicle.name || item.devid, MAP_LABEL_MOST_CHARS);
      const width = ctx.measureText(text).width;
      const box = { x: item.x + MAP_MARKER_RADIUS + 4, y: item.y - 9, w: width, h: 18 };
      if (!space.take(box)) continue;
      ctx.fillStyle = this.stale ? MAP_COLOURS.offline : item.alarm === "1" ? MAP_COLOURS.alarm : MAP_COLOURS.text;
      ctx.strokeText(text, box.x, item.y + 5);
      ctx.fillText(text, box.x, item.y + 5);
      item.label = [box.x, box.y, box.w, box.h];
      placed += 1;
    }
  }

  // Open alarms in view flash: the canvas is drawn again at the flash's pace while any shows.
  keepFlashing(drawn) {
    const flashing = !this.stale && drawn.some((item) => item.alarm === "1");
    if (!flashing || this.flashTimer) return;
    this.flashTimer = setTimeout(() => {
      this.flashTimer = 0;
      this.flashOn = !this.flashOn;
      this.schedule();
    }, MAP_FLASH_MS);
  }
}
