// The control-room page: the fleet's state from the dashboard's JSON endpoints, kept live by
// its event stream. Every text from the platform goes into the page as text (textContent,
// attributes), never as markup.
"use strict";

let fleetMap = null;  // the FleetMap (map.js), made once the dashboard has said which tiles

const fleet = {
  // As the dashboard derives it from the session's state (see its /api/connection).
  connection: { state: "connecting", detail: "", loggedin: false, reconnects: 0, relogins: 0, refusals: 0 },
  dealReasons: [],      // [{id, text}]
  strategy: { sound: false, popup: false, typenames: {} },
  groups: [],
  devices: new Map(),   // devid -> {devid, name, gid, online, trail}
  alarms: new Map(),    // alarmid -> alarm
  alarmOrder: [],       // alarm ids, newest first
  fresh: new Set(),     // alarms that came while the page was open, not drawn yet
  selected: "",
};

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function device(devid) {
  if (!fleet.devices.has(devid))
    fleet.devices.set(devid, { devid: devid, name: devid, gid: "", online: null, trail: [] });
  return fleet.devices.get(devid);
}

function deviceName(devid) {
  return fleet.devices.has(devid) ? fleet.devices.get(devid).name : devid;
}

function openAlarmDevices() {
  const open = new Set();
  for (const alarm of fleet.alarms.values()) if (!alarm.dealt && alarm.devid) open.add(alarm.devid);
  return open;
}

// ---- what the dashboard tells ----------------------------------------------------------------

function setTree(tree) {
  fleet.groups = tree.groups || [];
  for (const listed of tree.devices || []) {
    const known = device(listed.devid);
    known.name = listed.name || listed.devid;
    known.gid = listed.gid || "";
  }
}

function setPositions(positions) {
  for (const listed of positions.devices || []) {
    const known = device(listed.devid);
    known.name = listed.name || known.name;
    known.gid = listed.gid || known.gid;
    known.online = listed.online;
    known.trail = listed.trail || [];
  }
}

function addPoint(devid, point) {
  const trail = device(devid).trail;
  const last = trail[trail.length - 1];
  if (last && last.lat === point.lat && last.lng === point.lng) return;
  trail.push(point);
  if (trail.length > 8) trail.shift();
}

function putAlarm(alarm, isNew) {
  if (!fleet.alarms.has(alarm.alarmid)) {
    fleet.alarmOrder.unshift(alarm.alarmid);
    if (isNew) fleet.fresh.add(alarm.alarmid);
  }
  const old = fleet.alarms.get(alarm.alarmid);
  if (old && old.dealt && !alarm.dealt) Object.assign(alarm, pick(old, ["dealt", "dealuser", "dealnote", "dealtype"]));
  fleet.alarms.set(alarm.alarmid, alarm);
}

function pick(object, names) {
  const picked = {};
  for (const name of names) picked[name] = object[name];
  return picked;
}

function setAlarms(list) {
  for (const alarm of list.slice().reverse()) putAlarm(alarm, false);
}

function markDealt(deal) {
  for (const id of deal.aidl || []) {
    const alarm = fleet.alarms.get(id);
    if (!alarm) continue;
    alarm.dealt = true;
    alarm.dealuser = deal.user;
    alarm.dealnote = deal.note;
    alarm.dealtype = deal.dealtype;
  }
}

// Each event changes the fleet and says which panels to draw again: positions alone redraw
// only the map, so a moving fleet of thousands does not rebuild the lists.
const dirty = { alarms: true, tree: true };

function changed(alarms, tree) {
  dirty.alarms = dirty.alarms || alarms;
  dirty.tree = dirty.tree || tree;
}

const handlers = {
  connection: (data) => { fleet.connection = data; changed(false, true); },
  alarm: (data) => { putAlarm(data, true); announce(data); changed(true, true); },
  deal: (data) => { markDealt(data); changed(true, true); },
  position: (data) => addPoint(data.devid, data.point),
  online: (data) => { device(data.devid).online = data.online; changed(false, true); },
  tree: (data) => { setTree(data); changed(true, true); },
  dealreasons: (data) => { fleet.dealReasons = data.reasons || []; changed(true, false); },
  strategy: (data) => { fleet.strategy = data; changed(true, false); drawAlertButtons(); },
};

// ---- drawing ---------------------------------------------------------------------------------

let drawPending = false;
function redraw() {
  if (drawPending) return;
  drawPending = true;
  requestAnimationFrame(() => {
    drawPending = false;
    drawHeader();
    drawMap();
    if (dirty.alarms) drawAlarms();
    if (dirty.tree) drawTree();
    dirty.alarms = dirty.tree = false;
  });
}

const LINK_TEXT = {
  unreachable: "dashboard unreachable, trying again",
  refused: "live updates refused by the dashboard, trying again",
};

// What is shown may be old: the dashboard's link is down, or its session is not logged in.
function stale() {
  return link.state !== "live" || !fleet.connection.loggedin;
}

function drawHeader() {
  const box = document.getElementById("connection");
  const state = link.state in LINK_TEXT ? "dashboard " + link.state : fleet.connection.state;
  box.dataset.state = state;
  document.body.dataset.link = link.state;
  document.body.dataset.stale = stale() ? "1" : "0";
  let text = LINK_TEXT[link.state] || state;
  if (!(link.state in LINK_TEXT)) {
    if (fleet.connection.detail) text += ": " + fleet.connection.detail;
    if (fleet.connection.reconnects) text += " (reconnected " + fleet.connection.reconnects + "×)";
  }
  document.getElementById("connection-text").textContent = text;
  box.title = "connections lost: " + fleet.connection.reconnects + " · relogins accepted: " +
    fleet.connection.relogins + " · logins refused: " + fleet.connection.refusals;

  let online = 0;
  for (const known of fleet.devices.values()) if (known.online) online += 1;
  let open = 0;
  for (const alarm of fleet.alarms.values()) if (!alarm.dealt) open += 1;
  const summary = document.getElementById("summary");
  summary.replaceChildren();
  summary.append(element("b", "", String(fleet.devices.size)), " vehicles · ",
    element("b", "", String(online)), " online · ",
    element("b", open ? "open" : "", String(open)), open === 1 ? " open alarm" : " open alarms");
}

function drawMap() {
  const unplaced = [...fleet.devices.values()].filter((known) => !known.trail.length);
  document.getElementById("unplaced").textContent = !unplaced.length ? ""
    : unplaced.length > 12 ? "no position yet: " + unplaced.length + " vehicles"
    : "no position yet: " + unplaced.map((known) => known.name).join(", ");
  if (fleetMap) fleetMap.update(fleet.devices.values(), openAlarmDevices(), fleet.selected, stale());
}

function drawTree() {
  const tree = document.getElementById("tree");
  tree.replaceChildren();
  const open = openAlarmDevices();
  const known = new Set(fleet.groups.map((group) => group.gid));
  const sections = fleet.groups.map((group) => ({ name: group.name, gid: group.gid }));
  if ([...fleet.devices.values()].some((d) => !known.has(d.gid))) sections.push({ name: "In no group", gid: null });
  for (const section of sections) {
    const members = [...fleet.devices.values()].filter((d) =>
      section.gid === null ? !known.has(d.gid) : d.gid === section.gid);
    const box = element("div", "group");
    box.dataset.gid = section.gid || "";
    const head = element("div", "group-name", section.name);
    const online = members.filter((d) => d.online).length;
    head.append(element("span", "tally", online + " / " + members.length + " online"));
    box.append(head);
    for (const member of members) {
      const row = element("div", "device" + (member.devid === fleet.selected ? " selected" : ""));
      row.dataset.devid = member.devid;
      row.dataset.online = member.online === null || member.online === undefined ? "" : member.online ? "1" : "0";
      row.dataset.alarm = open.has(member.devid) ? "1" : "0";
      row.append(element("span", "dot"), element("span", "name", member.name), element("span", "id", member.devid));
      row.addEventListener("click", () => select(member.devid));
      box.append(row);
    }
    tree.append(box);
  }
}

function select(devid) {
  fleet.selected = fleet.selected === devid ? "" : devid;
  changed(false, true);
  redraw();
}

// An alarm's vehicle: selected, centred on the map and followed as it moves.
function locate(devid) {
  fleet.selected = devid;
  changed(false, true);
  if (fleetMap) fleetMap.locate(devid);
  redraw();
}

// ---- the live connection ---------------------------------------------------------------------

async function getJson(path) {
  const answer = await fetch(path, { cache: "no-store" });
  if (!answer.ok) throw new Error(path + ": " + answer.status);
  return answer.json();
}

// The link to the dashboard: the event stream, reopened after an error or a refusal with a
// growing pause, and the state read again each time it stands, so nothing missed stays missed.
const RETRY_FIRST_MS = 500;
const RETRY_MOST_MS = 8000;
const link = { state: "opening", stream: null, retryMs: RETRY_FIRST_MS, timer: 0 };

// The stream opens first and its events wait while the state is read, so nothing falls in
// between; each event applies as often as it comes without harm.
let waiting = null;
async function load() {
  waiting = waiting || [];
  try {
    const state = await getJson("/api/state");
    fleet.connection = state.connection;
    setTree(state.tree);
    setPositions(state.positions);
    setAlarms(state.alarms.alarms || []);
    fleet.dealReasons = state.dealreasons.reasons || [];
    fleet.strategy = state.strategy;
    changed(true, true);
    drawAlertButtons();
    setLink("live");
  } catch (failure) {
    setLink("unreachable");
  }
  const queued = waiting;
  waiting = null;
  for (const [name, data] of queued) handlers[name](data);
  redraw();
}

function setLink(state) {
  link.state = state;
  if (state === "live") link.retryMs = RETRY_FIRST_MS;
  redraw();
}

function listen() {
  link.timer = 0;
  const stream = new EventSource("/events");
  link.stream = stream;
  for (const name in handlers) {
    stream.addEventListener(name, (event) => {
      const data = JSON.parse(event.data);
      if (waiting) waiting.push([name, data]);
      else { handlers[name](data); redraw(); }
    });
  }
  stream.addEventListener("open", load);
  stream.addEventListener("error", () => {
    if (link.stream !== stream) return;
    stream.close();
    link.stream = null;
    linkLost();
  });
}

// Whether the dashboard refused the stream or cannot be reached at all, then a new try.
async function linkLost() {
  let reachable = false;
  try {
    reachable = (await fetch("/api/connection", { cache: "no-store" })).ok;
  } catch (failure) {
    reachable = false;
  }
  setLink(reachable ? "refused" : "unreachable");
  const pause = link.retryMs * (0.75 + Math.random() / 2);
  link.retryMs = Math.min(link.retryMs * 2, RETRY_MOST_MS);
  link.timer = setTimeout(listen, pause);
}

function tick() {
  document.getElementById("clock").textContent = new Date().toLocaleTimeString([], { hour12: false });
  showAges();
}

// The map's settings first (which tiles, if any), then the live link.
async function start() {
  let tiles = "";
  try {
    tiles = (await getJson("/api/map")).tiles || "";
  } catch (failure) {
    tiles = "";  // the stream's healing tells what is wrong; the map works without tiles
  }
  fleetMap = new FleetMap(document.getElementById("map"), tiles, select);
  window.tarvoDash = { map: fleetMap, alerts: alarmAlerts };  // for tests and the bench
  setUpAlarmTools();
  listen();
  redraw();
}

tick();
setInterval(tick, 1000);
start();
