// URL opener's page side: a Ctrl- or Shift-click on a web, mail or telephone link is cancelled and
// handed to the opener facility instead of the web view. A plain click on a new-window link is
// not this script's: in the top-level document the bridge takes it first, and in a frame it
// becomes the engine's new-window request, which the web view's new-window hook decides.
(function () {
  "use strict";
  const SCHEMES = @QV_SYSTEM_HANDLER_SCHEMES_JS@;
  // Installed before this script in every frame.
  const invoke = window.__QUORVANE_IPC__.invoke;

  function firstAnchor(event) {
    const path = typeof event.composedPath === "function" ? event.composedPath() : [event.target];
    for (const node of path) {
      if (node instanceof HTMLAnchorElement) return node;
    }
    return null;
  }

  window.addEventListener("click", function (event) {
    try {
      if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
      const anchor = firstAnchor(event);
      if (!anchor || !anchor.hasAttribute("href")) return;
      if (!event.ctrlKey && !event.shiftKey) return;
      const url = anchor.href;
      if (SCHEMES.indexOf(new URL(url).protocol.slice(0, -1)) === -1) return;
      event.preventDefault();
      invoke("opener.open_url", { url: url }).catch(function () {});
    } catch (_) {
      // The click keeps its default handling.
    }
  });
})();
