"""A portal page of links and a button (pages/links.html), worked with the pointer as a user would.

Coordinates come from the page's own layout; the web view fills the window, so the page's
viewport coordinates are the window's.
"""

import json

from harness.waiting import wait_until

# A stand-in for the portal's client-side router: records each path it is asked to show.
ROUTER_STUB = "window.next = {router: {push(href) { (window.routerCalls ||= []).push(href); }}};"


class LinksPage:
    def __init__(self, env, app, page):
        self.env = env
        self.app = app
        self.page = page
        self.window = app.wait_window()

    @classmethod
    def open(cls, test):
        test.env.portal.route("/", file="links.html")
        app, page = test.start_on_portal()
        return cls(test.env, app, page)

    def center(self, selector):
        box = self.page.run(f"const r = document.querySelector({json.dumps(selector)}).getBoundingClientRect();"
                            " return [r.x, r.y, r.width, r.height];")
        return round(box[0] + box[2] / 2), round(box[1] + box[3] / 2)

    def click(self, selector, button=1, modifiers=()):
        x, y = self.center(selector)
        self.env.x.click(self.window, x, y, button, modifiers)

    def clicks_seen(self):
        """Clicks that reached the page's own listeners: [{type, id, defaultPrevented, ...}]."""
        return self.page.run("return window.clicksSeen")

    def wait_click_seen(self, link_id, kind="click"):
        return wait_until(lambda: [c for c in self.clicks_seen() if c["id"] == link_id and c["type"] == kind],
                          15, f"the page to see a {kind} on #{link_id}")[0]

    def with_user_activation(self, body, leaves=False):
        """Runs `body` (a function body) in the page from a real click; returns what it returned,
        or nothing when the page `leaves` meanwhile."""
        before = len(self.page.run("return window.gestureResults"))
        self.page.run("window.onGesture = () => {" + body + "};")
        self.click("#gesture")
        if leaves:
            return None
        results = wait_until(lambda: (r := self.page.run("return window.gestureResults"))[before:] and r,
                             15, "the button's handler to run")
        result = results[before]
        if not result["ok"]:
            raise AssertionError(f"the page's handler failed: {result['error']}")
        return result["value"]

    def router_calls(self):
        return self.page.run("return window.routerCalls || []")


def submit_form_script(action, method="post", rel=None):
    """Page code that submits an empty form to a new window (a request the bridge never sees)."""
    rel_line = f"form.rel = {json.dumps(rel)};" if rel else ""
    return (f"const form = document.createElement('form'); form.method = {json.dumps(method)};"
            f" form.action = {json.dumps(action)}; form.target = '_blank'; {rel_line}"
            " document.body.appendChild(form); form.submit(); form.remove(); return true;")
