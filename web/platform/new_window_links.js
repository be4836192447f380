// Runs in the engine's private script world of every frame. A plain click on a new-window link
// in a frame becomes the engine's new-window request, which names the document that asked only
// by its Referer, and a link with rel="noreferrer" (as a webmail's message links are) sends
// none: the new-window hook would not know that a frame of the portal's own asked. So, just
// before the engine makes that request, this says which URL this frame's link asks for and the
// frame's origin as this world reads it (page code cannot redefine it here); the hook decides.
(function () {
  "use strict";
  const handler = window.webkit.messageHandlers["@QV_NEW_WINDOW_LINK_HANDLER@"];

  function newWindowLink(event) {
    if (event.button !== 0 || event.ctrlKey || event.shiftKey || event.metaKey || event.altKey) return null;
    for (const node of event.composedPath()) {
      if (node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) {
        // A download link asks for no window.
        if (!node.hasAttribute("href") || node.hasAttribute("download")) return null;
        const target = node.target.toLowerCase();
        return target === "_blank" || target === "_new" ? node.href : null;
      }
    }
    return null;
  }

  // Told once every listener of the page has had its say: a click the page cancels asks for no
  // window. A listener added to the window while the event is on its way runs after those
  // already there.
  let pending = null;
  window.addEventListener(
    "click",
    (event) => {
      if (pending) window.removeEventListener("click", pending);
      pending = (late) => {
        if (late !== event) return;
        window.removeEventListener("click", pending);
        pending = null;
        try {
          if (late.defaultPrevented) return;
          const url = newWindowLink(late);
          if (url !== null) handler.postMessage({ url: url, origin: self.origin });
        } catch (_) {
          // The request then names whom the engine names.
        }
      };
      window.addEventListener("click", pending);
    },
    true,
  );
})();
