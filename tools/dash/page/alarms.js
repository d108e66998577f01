// The alarm list: newest first, each with its type by name, its date and age, and for an open
// alarm a deal form with the platform's deal reasons; a click on an alarm locates its vehicle.
// Filters by group, type and text; a bell and browser notifications for new alarms, each
// turned on by the dispatcher. Every text goes in as text, never as markup.
"use strict";

const ALARM_NOTE_MOST = 500;

const alarmFilter = { gid: "", type: "", text: "" };
const alarmAlerts = { sound: false, notify: false, rung: 0, notified: 0, audio: null };
const pendingDeals = new Set();
const dealErrors = new Map();

function typeName(type) {
  const named = fleet.strategy.typenames && fleet.strategy.typenames[String(type)];
  return named || "type " + type;
}

// The platform's "YYYY-MM-DD HH:MM:SS", read as local time; null when it is not that.
function alarmDate(text) {
  const match = /^(\d{4})-(\d\d)-(\d\d)[ T](\d\d):(\d\d):(\d\d)/.exec(text || "");
  if (!match) return null;
  const [year, month, day, hour, minute, second] = match.slice(1).map(Number);
  return new Date(year, month - 1, day, hour, minute, second);
}

function ageText(date) {
  const seconds = Math.max(0, Math.round((Date.now() - date.getTime()) / 1000));
  if (seconds < 60) return seconds + " s ago";
  if (seconds < 3600) return Math.floor(seconds / 60) + " min ago";
  if (seconds < 86400) return Math.floor(seconds / 3600) + " h " + Math.floor((seconds % 3600) / 60) + " min ago";
  return Math.floor(seconds / 86400) + " days ago";
}

function showAges() {
  for (const age of document.querySelectorAll("#alarms .age")) {
    const date = alarmDate(age.dataset.time);
    if (date) age.textContent = ageText(date);
  }
}

// One list item per alarm, made again only when what it shows changes, so that a note being
// typed and a reason chosen survive the events that keep coming.
const alarmItems = new Map();  // alarmid -> {item, shown}

function alarmItem(id, alarm) {
  const item = element("li", "alarm" + (fleet.fresh.has(id) ? " fresh" : ""));
  item.dataset.alarmid = id;
  item.dataset.devid = alarm.devid || "";
  item.dataset.dealt = alarm.dealt ? "1" : "0";
  item.title = id;
  const when = element("span", "time", alarm.time || "no time");
  const date = alarmDate(alarm.time);
  if (date) {
    const age = element("span", "age", ageText(date));
    age.dataset.time = alarm.time;
    when.append(" ", age);
  }
  const who = element("span", "device", deviceName(alarm.devid) || "unknown device");
  who.title = deviceName(alarm.devid) || "";
  const kind = element("span", "type", typeName(alarm.alarmtype));
  item.append(when, kind, who);
  if (alarm.stored) item.append(element("span", "stored", "stored"));
  item.append(element("span", "text", alarm.text || "(no text)"));
  if (alarm.devid) item.addEventListener("click", (event) => {
    if (!event.target.closest(".deal")) locate(alarm.devid);
  });
  if (alarm.dealt) {
    let said = "dealt with" + (alarm.dealuser ? " by " + alarm.dealuser : "");
    const reason = fleet.dealReasons.find((known) => known.id === alarm.dealtype);
    if (reason && reason.text) said += " (" + reason.text + ")";
    if (alarm.dealnote) said += ": " + alarm.dealnote;
    item.append(element("span", "outcome", said));
    return item;
  }
  const old = alarmItems.get(id);
  const form = element("div", "deal");
  const reasons = element("select", "reason");
  for (const known of fleet.dealReasons) {
    const option = element("option", "", known.text || "reason " + known.id);
    option.value = String(known.id);
    reasons.append(option);
  }
  const chosen = old && old.item.querySelector("select.reason");
  if (chosen && [...reasons.options].some((option) => option.value === chosen.value)) reasons.value = chosen.value;
  const note = element("input", "note");
  note.placeholder = "note";
  note.maxLength = ALARM_NOTE_MOST;
  const typed = old && old.item.querySelector("input.note");
  if (typed) note.value = typed.value;
  const button = element("button", "", pendingDeals.has(id) ? "Dealing…" : "Deal");
  button.type = "button";
  button.disabled = pendingDeals.has(id);
  const send = () => deal(id, Number(reasons.value), note.value);
  button.addEventListener("click", send);
  note.addEventListener("keydown", (event) => { if (event.key === "Enter") send(); });
  form.append(reasons, note, button);
  item.append(form);
  if (dealErrors.has(id)) item.append(element("span", "outcome failed", dealErrors.get(id)));
  return item;
}

function alarmShown(alarm) {
  if (alarmFilter.type && String(alarm.alarmtype) !== alarmFilter.type) return false;
  if (alarmFilter.gid && (!fleet.devices.has(alarm.devid) || fleet.devices.get(alarm.devid).gid !== alarmFilter.gid))
    return false;
  if (alarmFilter.text) {
    const words = [alarm.text, deviceName(alarm.devid), alarm.devid, typeName(alarm.alarmtype)].join(" ").toLowerCase();
    if (!words.includes(alarmFilter.text)) return false;
  }
  return true;
}

function drawAlarms() {
  const list = document.getElementById("alarms");
  let open = 0, shownCount = 0, position = 0;
  for (const id of fleet.alarmOrder) {
    const alarm = fleet.alarms.get(id);
    if (!alarm.dealt) open += 1;
    const shown = JSON.stringify([alarm, deviceName(alarm.devid), pendingDeals.has(id), dealErrors.get(id),
      typeName(alarm.alarmtype), fleet.dealReasons]);
    let entry = alarmItems.get(id);
    if (!entry || entry.shown !== shown) {
      const item = alarmItem(id, alarm);
      if (entry) entry.item.replaceWith(item);
      entry = { item: item, shown: shown };
      alarmItems.set(id, entry);
    }
    entry.item.hidden = !alarmShown(alarm);
    if (!entry.item.hidden) shownCount += 1;
    if (list.children[position] !== entry.item) list.insertBefore(entry.item, list.children[position] || null);
    position += 1;
  }
  fleet.fresh.clear();
  document.getElementById("alarm-count").textContent = open ? String(open) + " open" : "";
  const empty = document.getElementById("no-alarms");
  empty.hidden = shownCount > 0;
  empty.textContent = fleet.alarmOrder.length ? "No alarm matches the filter." : "No alarms.";
  drawFilterChoices();
}

// The filters' choices follow the groups and the alarm types seen; a choice made stays.
function drawFilterChoices() {
  const fill = (select, choices, all) => {
    const wanted = JSON.stringify(choices);
    if (select.dataset.choices === wanted) return;
    const keep = select.value;
    select.replaceChildren(element("option", "", all));
    select.options[0].value = "";
    for (const [value, text] of choices) {
      const option = element("option", "", text);
      option.value = value;
      select.append(option);
    }
    select.value = choices.some(([value]) => value === keep) ? keep : "";
    select.dataset.choices = wanted;
  };
  fill(document.getElementById("filter-group"), fleet.groups.map((group) => [group.gid, group.name]), "all groups");
  const types = [...new Set([...fleet.alarms.values()].map((alarm) => alarm.alarmtype))].sort((a, b) => a - b);
  fill(document.getElementById("filter-type"), types.map((type) => [String(type), typeName(type)]), "all types");
}

async function deal(alarmid, dealtype, note) {
  if (pendingDeals.has(alarmid)) return;
  pendingDeals.add(alarmid);
  dealErrors.delete(alarmid);
  changed(true, false);
  redraw();
  try {
    const answer = await fetch("/api/deal", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ alarmid: alarmid, dealtype: dealtype, note: note }),
    });
    const body = await answer.json().catch(() => ({}));
    if (!answer.ok) dealErrors.set(alarmid, "not dealt: " + (body.error || answer.statusText));
  } catch (failure) {
    dealErrors.set(alarmid, "not dealt: the dashboard cannot be reached");
  }
  pendingDeals.delete(alarmid);
  changed(true, false);
  redraw();
}

// ---- the bell and the notifications ---------------------------------------------------------

function ring() {
  if (!alarmAlerts.audio) return;
  const audio = alarmAlerts.audio;
  const tone = audio.createOscillator();
  const level = audio.createGain();
  tone.frequency.value = 880;
  level.gain.setValueAtTime(0.2, audio.currentTime);
  level.gain.exponentialRampToValueAtTime(0.001, audio.currentTime + 0.6);
  tone.connect(level).connect(audio.destination);
  tone.start();
  tone.stop(audio.currentTime + 0.6);
  alarmAlerts.rung += 1;
}

// A new alarm, as it happened (not one stored while nobody was logged in).
function announce(alarm) {
  if (alarm.stored || alarm.dealt) return;
  if (alarmAlerts.sound) ring();
  if (alarmAlerts.notify && window.Notification && Notification.permission === "granted") {
    const shown = new Notification(typeName(alarm.alarmtype) + ": " + (deviceName(alarm.devid) || "unknown device"),
      { body: alarm.text || "", tag: alarm.alarmid });
    shown.addEventListener("click", () => { window.focus(); locate(alarm.devid); });
    alarmAlerts.notified += 1;
  }
}

function drawAlertButtons() {
  const sound = document.getElementById("sound");
  sound.dataset.on = alarmAlerts.sound ? "1" : "0";
  sound.textContent = alarmAlerts.sound ? "Bell on" : "Bell off";
  sound.title = fleet.strategy.sound ? "the platform asks for a sound when an alarm comes" : "a sound when an alarm comes";
  sound.classList.toggle("asked", !!fleet.strategy.sound && !alarmAlerts.sound);
  const notify = document.getElementById("notify");
  notify.dataset.on = alarmAlerts.notify ? "1" : "0";
  notify.textContent = alarmAlerts.notify ? "Notifications on" : "Notifications off";
  notify.classList.toggle("asked", !!fleet.strategy.popup && !alarmAlerts.notify);
  notify.hidden = !window.Notification;
}

function setUpAlarmTools() {
  document.getElementById("sound").addEventListener("click", () => {
    alarmAlerts.sound = !alarmAlerts.sound;
    // Browsers let a page make sound only after a click: the audio is made here.
    if (alarmAlerts.sound && !alarmAlerts.audio) alarmAlerts.audio = new AudioContext();
    if (alarmAlerts.sound) ring();
    drawAlertButtons();
  });
  document.getElementById("notify").addEventListener("click", async () => {
    if (!alarmAlerts.notify && Notification.permission !== "granted") await Notification.requestPermission();
    alarmAlerts.notify = !alarmAlerts.notify && Notification.permission === "granted";
    drawAlertButtons();
  });
  const refilter = () => {
    alarmFilter.gid = document.getElementById("filter-group").value;
    alarmFilter.type = document.getElementById("filter-type").value;
    alarmFilter.text = document.getElementById("filter-text").value.trim().toLowerCase();
    changed(true, false);
    redraw();
  };
  for (const id of ["filter-group", "filter-type"]) document.getElementById(id).addEventListener("change", refilter);
  document.getElementById("filter-text").addEventListener("input", refilter);
  drawAlertButtons();
}
