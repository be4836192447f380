// Start page: asks the shell for the portal URL, checks that the portal answers, then hands the
// window over to it. Every failure ends in the offline or error view; nothing is thrown.

// The shell's built-in default portal URL without its trailing "/", filled in by the build from
// the same portal host setting; used when the shell cannot be asked.
const DEFAULT_PORTAL_URL = "https://@QUORVANE_PORTAL_HOST@";
const PROBE_TIMEOUT_MS = 12000;

const shell = document.getElementById("shell");
const status = document.getElementById("status");
const detail = document.getElementById("detail");
const retry = document.getElementById("retry");

function show(state, statusText, detailText) {
  shell.dataset.state = state;
  status.textContent = statusText;
  detail.hidden = detailText === undefined;
  detail.textContent = detailText === undefined ? "" : detailText;
  retry.hidden = state === "loading";
}

async function resolvePortalUrl() {
  try {
    const answer = await window.__QUORVANE_IPC__.invoke("portal_url", {});
    const url = typeof answer === "string" ? answer.trim() : "";
    if (url) return url.endsWith("/") ? url.slice(0, -1) : url;
  } catch {
    // A shell that cannot answer still gets the default portal.
  }
  return DEFAULT_PORTAL_URL;
}

// Any response, even an opaque or HTTP error one, proves the portal is reachable.
async function probe(url) {
  if (!navigator.onLine) return "offline";
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), PROBE_TIMEOUT_MS);
  try {
    await fetch(url, { mode: "no-cors", cache: "no-store", signal: abort.signal });
    return "ok";
  } catch {
    return navigator.onLine ? "error" : "offline";
  } finally {
    clearTimeout(timer);
  }
}

// Needs no guard against overlapping runs: the "loading" view hides the retry button and makes
// the online handler ignore the event until this attempt has ended.
async function connect() {
  show("loading", "Подключение к порталу…");
  const url = await resolvePortalUrl();
  const result = await probe(url);
  if (result === "ok") {
    show("loading", "Открываем портал…");
    try {
      location.replace(url);
      return;
    } catch {
      // A URL the engine will not navigate to is shown as unreachable.
    }
  }
  if (result === "offline") {
    show("offline", "Нет соединения с интернетом", "Проверьте сеть и нажмите «Повторить».");
  } else {
    show("error", "Не удалось подключиться к порталу", "Проверьте, что сервер доступен: " + url);
  }
}

function start() {
  connect().catch(() => {});
}

retry.addEventListener("click", start);
window.addEventListener("online", () => {
  if (shell.dataset.state === "offline") start();
});
start();
