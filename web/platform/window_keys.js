// Runs in the engine's private script world of every frame. The engine hands the window every
// key the page left alone, except the arrow keys, which it always keeps (so that the window does
// not move the focus with them): Alt+Left and Alt+Right would never go back or forward. And it
// scrolls with Ctrl and the wheel, where browsers zoom. So this world watches those two and,
// once every listener of the page has had its say, hands the window the action the page did not
// cancel. Page code can neither reach this world nor forge a trusted event.
(function () {
  "use strict";
  const handler = window.webkit.messageHandlers["@QV_WINDOW_ACTION_HANDLER@"];

  function post(action) {
    try {
      handler.postMessage(action);
    } catch (_) {
      // The window then simply does not act.
    }
  }

  // Runs after the listeners of the page: a listener added to the window while the event is on
  // its way runs after those already there. Not passive, which wheel listeners on the window
  // otherwise are, so that it may still cancel the engine's own response.
  // One waits per kind of event: one whose event a page stopped on its way goes with the next.
  const pending = {};
  function whenLeftAlone(event, act) {
    const type = event.type;
    if (pending[type]) window.removeEventListener(type, pending[type]);
    const late = (seen) => {
      if (seen !== event) return;
      window.removeEventListener(type, late);
      pending[type] = null;
      if (!seen.defaultPrevented) act(seen);
    };
    pending[type] = late;
    window.addEventListener(type, late, { passive: false });
  }

  window.addEventListener(
    "keydown",
    (event) => {
      if (!event.isTrusted || !event.altKey || event.ctrlKey || event.shiftKey || event.metaKey) {
        return;
      }
      const action =
        event.key === "ArrowLeft" ? "back" : event.key === "ArrowRight" ? "forward" : null;
      if (action !== null) whenLeftAlone(event, () => post(action));
    },
    true,
  );

  // A touchpad sends many small steps where a wheel sends one notch; a notch's worth zooms once.
  const kNotch = 50;
  let travel = 0;
  window.addEventListener(
    "wheel",
    (event) => {
      if (!event.isTrusted || !event.ctrlKey || event.deltaY === 0) return;
      whenLeftAlone(event, (seen) => {
        // Kept from the engine, which would scroll with it.
        seen.preventDefault();
        travel += seen.deltaMode === WheelEvent.DOM_DELTA_PIXEL ? seen.deltaY : Math.sign(seen.deltaY) * kNotch;
        if (Math.abs(travel) < kNotch) return;
        post(travel < 0 ? "zoom-in" : "zoom-out");
        travel = 0;
      });
    },
    { capture: true, passive: false },
  );
})();
