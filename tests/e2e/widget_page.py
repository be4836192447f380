"""A portal page embedding a third party's widget (pages/widget.html, widget-frame.html).

The widget is another site's document in an iframe of the portal's own page: what a portal
embeds (maps, chats, payment forms) and what the shell must not let speak for the portal. Both
documents run the test agent ("main" and "frame"); both are clicked where they lie on screen, as
a user would.
"""

import json

from harness.waiting import wait_until


class WidgetPage:
    def __init__(self, env, app, page, frame):
        self.env = env
        self.app = app
        self.page = page
        self.frame = frame
        self.window = app.wait_window()

    @classmethod
    def open(cls, test):
        test.env.portal.route("/", file="widget.html")
        mark = test.env.page_mark()
        app, page = test.start_on_portal()
        frame = test.env.wait_page("frame", after=mark)
        return cls(test.env, app, page, frame)

    def portal_url(self, path):
        return self.env.portal_url + path.lstrip("/")

    def set_frame_link(self, selector, href):
        self.frame.run(f"document.querySelector({json.dumps(selector)}).href = {json.dumps(href)};")

    def click_portal(self, selector):
        """Clicks an element of the portal's own page."""
        box = self._box(self.page, selector)
        self._click(box[0] + box[2] / 2, box[1] + box[3] / 2)

    def click_frame(self, selector):
        """Clicks an element of the widget, inside the portal page's iframe."""
        self.click_at(self.frame_place(selector))

    def frame_place(self, selector):
        """Where the middle of an element of the widget lies in the window."""
        origin = self.page.run("const f = document.getElementById('widget'), r = f.getBoundingClientRect();"
                               " return [r.x + f.clientLeft, r.y + f.clientTop];")
        box = self._box(self.frame, selector)
        return origin[0] + box[0] + box[2] / 2, origin[1] + box[1] + box[3] / 2

    def click_at(self, place):
        self._click(*place)

    def frame_clicks(self):
        """The ids of the widget's links and buttons its own listeners saw clicked, in order, as
        the widget told the server (the widget may be gone by now)."""
        return [r["id"] for r in self.env.reports() if r.get("event") == "widget click"]

    def wait_frame_click(self, element_id, times=1):
        wait_until(lambda: self.frame_clicks().count(element_id) >= times, 15,
                   f"the widget to see its #{element_id} clicked")

    @staticmethod
    def _box(page, selector):
        return page.run(f"const r = document.querySelector({json.dumps(selector)}).getBoundingClientRect();"
                        " return [r.x, r.y, r.width, r.height];")

    def _click(self, x, y):
        self.env.x.click(self.window, round(x), round(y))
