// Runs in the engine's private script world of the top-level document, given the web view's
// document rules as the content rule list the engine enforces. A link or form of this document
// that would move it to a document the rules refuse is stopped here, before the engine starts
// the navigation: the engine would stop the request only after it had already cut off the
// document's own loads and asked it about being left ("beforeunload"), for a document that stays.
// The URL goes to the native side, whose navigation hook decides what happens to it, exactly as
// for a load the engine stopped. Navigations this script does not see (script assignments of
// location, form.submit(), redirects) are still stopped by the engine itself.
(function (ruleList) {
  "use strict";
  const handler = window.webkit.messageHandlers["@QV_NAVIGATION_HANDLER@"];

  // The top-level document rules in their order: the last rule that matches a URL decides.
  const rules = [];
  for (const rule of ruleList) {
    const types = rule.trigger["resource-type"] || [];
    if (types.indexOf("top-document") === -1) continue;
    const flags = rule.trigger["url-filter-is-case-sensitive"] ? "" : "i";
    rules.push({ filter: new RegExp(rule.trigger["url-filter"], flags), block: rule.action.type === "block" });
  }

  function refused(url) {
    let blocked = false;
    for (const rule of rules) {
      if (rule.filter.test(url)) blocked = rule.block;
    }
    return blocked;
  }

  // Whether a link or form target names this document's own browsing context.
  function targetsThisDocument(target) {
    if (!target) {
      const base = document.querySelector("base[target]");
      target = base ? base.target : "";
    }
    target = target.toLowerCase();
    return target === "" || target === "_self" || target === "_top" || target === "_parent";
  }

  // A script URL runs in the page and leaves nothing.
  function leaves(url) {
    return !/^javascript:/i.test(url);
  }

  function hand_over(url) {
    handler.postMessage({ url: url }).then(
      (taken) => {
        // The native side cannot tell this document's view (a pop-up is open): the engine
        // stops the load itself, as it would have.
        if (!taken) location.assign(url);
      },
      () => location.assign(url),
    );
  }

  function linkTarget(event) {
    if (event.button !== 0 || event.ctrlKey || event.shiftKey || event.metaKey || event.altKey) return null;
    const path = event.composedPath();
    for (const node of path) {
      if (node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) {
        if (!node.hasAttribute("href") || node.hasAttribute("download")) return null;
        return targetsThisDocument(node.target) ? node.href : null;
      }
    }
    return null;
  }

  function formTarget(event) {
    const form = event.target;
    if (!(form instanceof HTMLFormElement)) return null;
    const submitter = event.submitter;
    const method = ((submitter && submitter.hasAttribute("formmethod") ? submitter.formMethod : form.method) || "get").toLowerCase();
    if (method === "dialog") return null;
    const target = submitter && submitter.hasAttribute("formtarget") ? submitter.formTarget : form.target;
    if (!targetsThisDocument(target)) return null;
    const action = submitter && submitter.hasAttribute("formaction") ? submitter.formAction : form.action;
    const url = new URL(action, document.baseURI);
    if (method === "get" && /^https?:$/.test(url.protocol)) {
      url.search = new URLSearchParams(new FormData(form, submitter || undefined)).toString();
    }
    return url.href;
  }

  // Judged once every listener of the page has had its say: a click or submission the page
  // cancels itself navigates nowhere. A listener added to the window while the event is on its
  // way runs after those already there.
  function watch(type, destination) {
    let pending = null;
    window.addEventListener(
      type,
      (event) => {
        if (pending) window.removeEventListener(type, pending);
        pending = (late) => {
          if (late !== event) return;
          window.removeEventListener(type, pending);
          pending = null;
          try {
            if (late.defaultPrevented) return;
            const url = destination(late);
            if (url === null || !leaves(url) || !refused(url)) return;
            late.preventDefault();
            hand_over(url);
          } catch (_) {
            // Left to the engine, which stops a refused load itself.
          }
        };
        window.addEventListener(type, pending);
      },
      true,
    );
  }

  watch("click", linkTarget);
  watch("submit", formTarget);
})
