"""AT-SPI queries, each run by a11y_agent.py in a short-lived process with
the desktop's environment."""

import json
import os
import subprocess
from collections import namedtuple
from dataclasses import dataclass
from typing import Optional

from .processes import TIMEOUT, describe, wait_for

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SYSTEM_PYTHON = "/usr/bin/python3"
A11Y_AGENT = os.path.join(HERE, "a11y_agent.py")


class A11yError(AssertionError):
    """An AT-SPI query failed or found nothing."""


class A11yNotFound(A11yError):
    pass



@dataclass(frozen=True)
class Node:
    """A snapshot of one accessible object."""
    path: tuple          # child indices from the application
    role: str            # pyatspi role name: "push button", "text", "menu item"...
    name: str
    states: frozenset    # "sensitive", "showing", "visible", "checked"...
    actions: tuple       # action names, e.g. ("click", "press", "release")
    text: Optional[str]  # full text when it has the Text interface
    extents: Optional[tuple]  # (x, y, width, height) on the screen
    child_count: int
    description: str

    @property
    def sensitive(self):
        return "sensitive" in self.states

    @property
    def showing(self):
        return "showing" in self.states

    @property
    def visible(self):
        return "visible" in self.states


@dataclass(frozen=True)
class Dialog:
    node: Node        # role "dialog" or "alert"; an alert's name is its kind
    texts: tuple      # label texts, top to bottom
    buttons: tuple    # push button names


Table = namedtuple("Table", "columns rows")


class Accessibility:
    """AT-SPI queries against one Desktop.

    app is an application name (as AT-SPI shows it: the program's file
    name), a pid, or a Program.  A widget is chosen by node=Node or by
    role=, name= (exact), name_re=, showing=, within= (Node or path) and
    index= (n-th match in tree order).
    """

    def __init__(self, desktop):
        self.desktop = desktop

    def _call(self, op, app=None, timeout=30, **params):
        req = dict(params, op=op)
        if app is not None:
            if isinstance(app, str):
                req["app"] = {"name": app}
            else:
                req["app"] = {"pid": getattr(app, "pid", app)}
        env = self.desktop._daemon_env()
        try:
            r = subprocess.run([SYSTEM_PYTHON, A11Y_AGENT, json.dumps(req)], env=env,
                               stdin=subprocess.DEVNULL, capture_output=True,
                               timeout=timeout)
        except subprocess.TimeoutExpired:
            raise A11yError("AT-SPI %s did not answer in %ss" % (op, timeout)) from None
        try:
            reply = json.loads(r.stdout.decode())
        except ValueError:
            raise A11yError("AT-SPI helper failed (%d): %s%s" % (
                r.returncode, r.stdout.decode(errors="replace"),
                r.stderr.decode(errors="replace"))) from None
        if "error" in reply:
            cls = A11yNotFound if reply.get("kind") == "not_found" else A11yError
            raise cls(reply["error"])
        return reply["result"]

    @staticmethod
    def _target(node, sel):
        if node is not None:
            return {"path": list(node.path)}
        within = sel.get("within")
        if isinstance(within, Node):
            sel["within"] = list(within.path)
        elif within is not None:
            sel["within"] = list(within)
        return sel

    @staticmethod
    def _node(d):
        return Node(tuple(d["path"]), d["role"], d["name"], frozenset(d["states"]),
                    tuple(d["actions"]), d["text"],
                    tuple(d["extents"]) if d["extents"] else None,
                    d["child_count"], d["description"])

    def applications(self):
        """[(name, pid)] of programs on the AT-SPI bus."""
        return [(a["name"], a["pid"]) for a in self._call("apps")]

    def wait_app(self, app, timeout=TIMEOUT):
        """Wait until app has joined the accessibility bus."""
        def look():
            for name, pid in self.applications():
                if (isinstance(app, str) and name == app) or \
                        (not isinstance(app, str) and pid == getattr(app, "pid", app)):
                    return True
            return False
        wait_for(look, timeout, message=lambda: "%r on the AT-SPI bus; apps: %s"
                 % (app, describe(self.applications)))

    def find_all(self, app, role=None, name=None, **sel):
        sel = self._target(None, dict(sel, role=role, name=name))
        return [self._node(d) for d in self._call("find", app, select=sel, all=True)]

    def find(self, app, role=None, name=None, **sel):
        """The matching Node, or None."""
        sel = self._target(None, dict(sel, role=role, name=name))
        found = self._call("find", app, select=sel, all=False)
        return self._node(found[0]) if found else None

    def get(self, app, role=None, name=None, **sel):
        """Like find, but raises A11yNotFound with the app's tree."""
        node = self.find(app, role, name, **sel)
        if node is None:
            raise A11yNotFound("no %s in %r:\n%s" % (dict(sel, role=role, name=name),
                                                     app, describe(lambda: self.dump(app))))
        return node

    def wait_find(self, app, role=None, name=None, timeout=TIMEOUT, **sel):
        """Wait until a matching Node exists."""
        return wait_for(lambda: self.find(app, role, name, **sel), timeout,
                        ignore=(A11yNotFound,),
                        message="%s in %r" % (dict(sel, role=role, name=name), app))

    def refresh(self, app, node):
        """node re-read by its path."""
        return self._node(self._call("info", app, select={"path": list(node.path)}))

    def text(self, app, node=None, **sel):
        """The full text of a text widget (Text interface)."""
        return self._call("text", app, select=self._target(node, sel))

    def set_text(self, app, text, node=None, **sel):
        """Replace a widget's text (EditableText); returns the new text."""
        return self._call("set_text", app, select=self._target(node, sel), text=text)

    def relations(self, app, node=None, **sel):
        """{relation type, as ATSPI_RELATION_LABELLED_BY: [(role, name) of each target]}."""
        return {r["type"]: [tuple(t) for t in r["targets"]]
                for r in self._call("relations", app, select=self._target(node, sel))}

    def press(self, app, node=None, action="click", **sel):
        """Run a widget's action (a button's "click") as a user would."""
        return self._call("action", app, select=self._target(node, sel), action=action)

    def states(self, app, node=None, **sel):
        return frozenset(self._call("info", app, select=self._target(node, sel))["states"])

    def is_sensitive(self, app, node=None, **sel):
        return "sensitive" in self.states(app, node, **sel)

    def table(self, app, node=None, **sel):
        """Table(columns, rows) of a list/tree view (rows of cell texts)."""
        # A list of every process on a busy machine can hold thousands of
        # rows, each read over the accessibility bus.
        t = self._call("table", app, timeout=300, select=self._target(node, sel))
        return Table(t["columns"], [list(r) for r in t["rows"]])

    def first_rows(self, app, count, node=None, **sel):
        """(the number of rows, the first count rows of a list/tree view, each
        a list of (text, extents) of its cells)."""
        t = self._call("table", app, select=self._target(node, sel), first_rows=count)
        return t["row_count"], [[tuple(cell) for cell in row] for row in t["rows"]]

    def list_items(self, app, node=None, **sel):
        """Rows of a list/tree view, each a list of its cells' texts."""
        return self.table(app, node, **sel).rows

    def select_row(self, app, row, node=None, **sel):
        """Select row (0-based) of a list/tree view, as a click on it would."""
        return self._call("select_row", app, select=self._target(node, sel), row=row)

    def cell(self, app, row, column=0, node=None, **sel):
        """The Node of one cell of a list/tree view, as it is now: a tree view
        makes its cells anew as it scrolls, and one out of view lies at
        INT_MIN."""
        return self._node(self._call("cell", app, select=self._target(node, sel), row=row,
                                     column=column))

    def value(self, app, node=None, **sel):
        """(current, minimum, maximum) of a scroll bar or another Value."""
        v = self._call("value", app, select=self._target(node, sel))
        return v["current"], v["minimum"], v["maximum"]

    def selected_rows(self, app, node=None, **sel):
        return self._call("selected_rows", app, select=self._target(node, sel))

    def char_extents(self, app, offset, node=None, **sel):
        """(x, y, width, height) on the screen of a text's character at
        offset (negative: from the end, -1 the last)."""
        return tuple(self._call("char_extents", app, select=self._target(node, sel),
                                offset=offset))

    def activate_menu(self, app, path):
        """Click menu items by name, e.g. ["Опции", "Справка"]; the first
        name is looked up in the whole app (menu bar or popped-up menu)."""
        return self._call("menu", app, names=list(path))

    def dialogs(self, app):
        """Open dialogs and alerts of app, as Dialog."""
        return [Dialog(self._node(d["node"]), tuple(d["texts"]), tuple(d["buttons"]))
                for d in self._call("dialogs", app)]

    def wait_dialog(self, app, text=None, timeout=TIMEOUT):
        """Wait for a dialog, optionally one with a label containing text."""
        def look():
            for d in self.dialogs(app):
                if text is None or any(text in t for t in d.texts):
                    return d
            return None
        return wait_for(look, timeout, ignore=(A11yNotFound,),
                        message="dialog%s in %r" % (" with %r" % text if text else "", app))

    def dump(self, app):
        """The app's accessible tree as indented text, for messages."""
        return self._call("dump", app)
