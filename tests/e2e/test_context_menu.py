"""The page's context menu, opened with the mouse as a person would and read as a screen reader
reads it: editing, copying links and images and the history stay; nothing opens another
window, and no inspector without the developer tools. What it offers to save is saved where the
portal's own downloads go."""

from harness.testcase import ShellTestCase
from harness.waiting import wait_until

_PICTURE = ('<svg xmlns="http://www.w3.org/2000/svg" width="120" height="80">'
            '<rect width="120" height="80" fill="teal"/></svg>')
_REPORT = b"%PDF-1.4\n% the portal's report\n"


class ContextMenuTest(ShellTestCase):
    def setUp(self):
        super().setUp()
        self.env.portal.route("/", file="home.html")
        self.env.portal.route("/picture.svg", body=_PICTURE, content_type="image/svg+xml")
        self.env.portal.route("/report.pdf", body=_REPORT, content_type="application/pdf")

    def start(self, extra_env=None):
        self.app, page = self.start_on_portal(extra_env=extra_env)
        self.window = self.app.wait_window()
        # Each at a known place in the window, away from the others.
        page.run("""
            const place = (element, top) => {
              element.style.cssText = `position: fixed; left: 100px; top: ${top}px;
                                       width: 200px; height: 80px; display: block;`;
              document.body.append(element);
              return element;
            };
            const link = place(document.createElement("a"), 50);
            link.href = "/report.pdf";
            link.textContent = "the portal's file";
            const foreign = place(document.createElement("a"), 200);
            foreign.href = "https://elsewhere.example/report.pdf";
            foreign.textContent = "someone else's file";
            const picture = place(document.createElement("img"), 350);
            picture.src = "/picture.svg";
            place(document.createElement("textarea"), 500);
            return new Promise((done) => picture.complete ? done(true) : picture.onload = () => done(true));
        """)

    def menu_items(self):
        nodes = self.env.a11y.nodes(self.app.pid) or []
        return [n["name"] for n in nodes
                if n["role"] in ("menu item", "check menu item") and n["showing"] and n["name"]]

    def open_menu_at(self, y):
        self.env.x.click(self.window, 200, y, button=3)
        items = wait_until(self.menu_items, 20, "the context menu")
        self.env.x.type_keys("Escape")
        wait_until(lambda: not self.menu_items(), 20, "the context menu closed")
        return items

    def test_links_images_and_text_fields_keep_what_a_tab_offers_and_open_nothing(self):
        self.start()
        # (where, what must be there, what must not)
        never = {"Open Link", "Open Link in New Window", "Open Image in New Window",
                 "Open Frame in New Window", "Inspect Element"}
        cases = (
            ("a portal link", 90, {"Copy Link Location", "Download Linked File"}, never),
            ("another site's link", 240, {"Copy Link Location"}, never | {"Download Linked File"}),
            ("a portal image", 390, {"Copy Image", "Copy Image Address", "Save Image As"}, never),
            ("a text field", 540, {"Cut", "Copy", "Paste", "Select All"}, never),
        )
        for what, y, present, absent in cases:
            with self.subTest(what):
                items = set(self.open_menu_at(y))
                self.assertLessEqual(present, items)
                self.assertFalse(items & absent, items)

    def test_what_the_menu_saves_lands_in_the_download_folder(self):
        self.start()
        # (where, the item, the file it saves, what the file holds)
        cases = (
            ("a portal image", 390, "Save Image As", "picture.svg", _PICTURE.encode()),
            ("a portal link", 90, "Download Linked File", "report.pdf", _REPORT),
        )
        for what, y, item, name, body in cases:
            with self.subTest(what):
                self.env.x.click(self.window, 200, y, button=3)
                wait_until(lambda: item in self.menu_items(), 20, f"the context menu offering {item!r}")
                self.app.press(item)
                path = f"{self.env.downloads_dir}/{name}"

                def saved():
                    try:
                        with open(path, "rb") as f:
                            return f.read() == body
                    except FileNotFoundError:
                        return False
                wait_until(saved, 20, f"{name} to be saved whole; the folder has {self.env.downloads()}")
        self.assertEqual(sorted(self.env.downloads()), ["picture.svg", "report.pdf"])
        self.assertEqual(self.env.stray_files(), [])

    def test_the_inspector_only_with_the_developer_tools(self):
        self.start({"QUORVANE_DEVTOOLS": "1"})
        items = set(self.open_menu_at(90))
        self.assertIn("Inspect Element", items)
        self.assertIn("Copy Link Location", items)
        self.assertNotIn("Open Link in New Window", items)
