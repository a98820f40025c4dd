"""AT-SPI queries for desktop.py, one request per run.

Run by desktop.Accessibility with /usr/bin/python3 and the desktop's
environment (DISPLAY and the session bus lead libatspi to the right
accessibility bus).  argv[1] is a JSON request; the answer is one JSON
object on stdout: {"result": ...} or {"error": ..., "kind": ...}.

A fresh process per request: libatspi binds to one bus for its lifetime and
keeps no stale cache between requests this way.
"""

import json
import re
import sys

import pyatspi
from gi.repository import GLib

# Roles are named here from pyatspi's constants, not by libatspi's own
# names, which change between releases (at-spi2-core 2.53 calls a push
# button "button"): ROLE_PUSH_BUTTON is "push button" on every release.
ROLE_NAMES = {getattr(pyatspi, constant): constant[len("ROLE_"):].lower().replace("_", " ")
              for constant in dir(pyatspi)
              if constant.startswith("ROLE_") and constant not in ("ROLE_LAST_DEFINED", "ROLE_COUNT")
              and isinstance(getattr(pyatspi, constant), type(pyatspi.ROLE_PUSH_BUTTON))}


def role_of(acc):
    role = acc.getRole()
    return ROLE_NAMES.get(role, acc.getRoleName())


MENU_ROLES = {"menu", "menu item", "check menu item", "radio menu item",
              "tearoff menu item"}
DIALOG_ROLES = {"dialog", "alert", "file chooser", "color chooser", "font chooser"}
MAX_NODES = 20000  # a runaway tree must not hang the test


class NotFound(Exception):
    pass


def states_of(acc):
    return sorted(pyatspi.stateToString(s) for s in acc.getState().getStates())


def has_state(acc, state):
    return acc.getState().contains(state)


def interface(acc, query):
    try:
        return getattr(acc, query)()
    except NotImplementedError:
        return None


def full_text(acc):
    t = interface(acc, "queryText")
    return None if t is None else t.getText(0, -1)


def info(acc, path):
    actions = []
    a = interface(acc, "queryAction")
    if a is not None:
        actions = [a.getName(i) for i in range(a.nActions)]
    extents = None
    c = interface(acc, "queryComponent")
    if c is not None:
        e = c.getExtents(pyatspi.DESKTOP_COORDS)
        extents = [e.x, e.y, e.width, e.height]
    return {"path": list(path), "role": role_of(acc), "name": acc.name or "",
            "states": states_of(acc), "actions": actions, "text": full_text(acc),
            "extents": extents, "child_count": acc.childCount,
            "description": acc.description or ""}


def applications():
    desktop = pyatspi.Registry.getDesktop(0)
    apps = []
    for i in range(desktop.childCount):
        try:
            app = desktop.getChildAtIndex(i)
            if app is None:
                continue
            apps.append((app, app.name or "", app.get_process_id()))
        except Exception:  # an app that just quit
            continue
    return apps


def find_app(spec):
    apps = applications()
    if "pid" in spec:
        hits = [a for a in apps if a[2] == spec["pid"]]
    else:
        hits = [a for a in apps if a[1] == spec["name"]]
    if not hits:
        raise NotFound("no application %r on the AT-SPI bus; there are %r"
                       % (spec, [(a[1], a[2]) for a in apps]))
    if len(hits) > 1:
        raise ValueError("several applications match %r: pids %r; pass a pid"
                         % (spec, [a[2] for a in hits]))
    return hits[0][0]


def by_path(root, path):
    acc = root
    for i in path:
        if i >= acc.childCount:
            raise NotFound("path %r no longer exists" % (path,))
        acc = acc.getChildAtIndex(i)
        if acc is None:
            raise NotFound("path %r no longer exists" % (path,))
    return acc


def descendants(root, path):
    """(accessible, path) below root, depth first, in reading order."""
    count = [0]

    def walk(acc, p):
        for i in range(acc.childCount):
            child = acc.getChildAtIndex(i)
            if child is None:
                continue
            count[0] += 1
            if count[0] > MAX_NODES:
                raise ValueError("more than %d accessibles; narrow the search" % MAX_NODES)
            yield child, p + [i]
            yield from walk(child, p + [i])
    return walk(root, list(path))


def matches(acc, sel):
    if sel.get("role") and role_of(acc) != sel["role"]:
        return False
    if sel.get("name") is not None and (acc.name or "") != sel["name"]:
        return False
    if sel.get("name_re") and not re.search(sel["name_re"], acc.name or ""):
        return False
    if sel.get("showing") is not None and \
            has_state(acc, pyatspi.STATE_SHOWING) != sel["showing"]:
        return False
    return True


def search(app, sel, all_=False):
    within = sel.get("within") or []
    root = by_path(app, within)
    hits = []
    for acc, path in descendants(root, within):
        if matches(acc, sel):
            hits.append((acc, path))
            if not all_ and len(hits) > sel.get("index", 0):
                return hits[-1:]
    if all_:
        return hits
    return []


def target(app, sel):
    if "path" in sel:
        return by_path(app, sel["path"]), sel["path"]
    hits = search(app, sel)
    if not hits:
        wanted = {k: v for k, v in sel.items() if v is not None}
        raise NotFound("nothing matches %r in the application:\n%s" % (wanted, dump(app)))
    return hits[0]


def dump(app):
    lines = ["[%s] %r" % (role_of(app), app.name)]
    for acc, path in descendants(app, []):
        lines.append("%s[%s] %r %s" % ("  " * len(path), role_of(acc), acc.name,
                                       ",".join(states_of(acc))))
    return "\n".join(lines)


def do_action(acc, name):
    a = interface(acc, "queryAction")
    names = [] if a is None else [a.getName(i) for i in range(a.nActions)]
    if name not in names:
        raise ValueError("%s %r has no action %r (it has %r)"
                         % (role_of(acc), acc.name, name, names))
    return bool(a.doAction(names.index(name)))


def cell_text(cell):
    if cell is None:
        return ""
    if cell.name:
        return cell.name
    return full_text(cell) or ""


def cell_at(table, row, column, tries=5):
    """The text of a cell. A tree view makes its cells' accessibles as they
    are asked for and may drop one before its text is read (seen walking
    thousands of rows): ask for it again."""
    for attempt in range(tries):
        try:
            return cell_text(table.getAccessibleAt(row, column))
        except GLib.GError:
            if attempt == tries - 1:
                raise


def table_of(acc):
    t = interface(acc, "queryTable")
    if t is None:
        raise ValueError("%s %r is not a table" % (role_of(acc), acc.name))
    return t


def op_table(acc, first_rows=None):
    """Column names and rows of cell texts; with first_rows, only that many
    rows, each cell as [text, extents] (a list of every process can be
    thousands of rows, slow to read under valgrind)."""
    t = table_of(acc)
    columns = []
    for c in range(t.nColumns):
        header = t.getColumnHeader(c)
        columns.append(header.name if header is not None and header.name
                       else t.getColumnDescription(c) or "")
    if first_rows is None:
        rows = [[cell_at(t, r, c) for c in range(t.nColumns)] for r in range(t.nRows)]
        return {"columns": columns, "rows": rows}

    def cell(r, c):
        at = t.getAccessibleAt(r, c)
        e = interface(at, "queryComponent").getExtents(pyatspi.DESKTOP_COORDS)
        return [cell_text(at), [e.x, e.y, e.width, e.height]]
    rows = [[cell(r, c) for c in range(t.nColumns)] for r in range(min(first_rows, t.nRows))]
    return {"columns": columns, "rows": rows, "row_count": t.nRows}


def op_menu(app, names):
    scope_path = []
    for n, name in enumerate(names):
        sel = {"name": name, "within": scope_path}
        hits = [(a, p) for a, p in search(app, sel, all_=True)
                if role_of(a) in MENU_ROLES]
        if not hits:
            raise NotFound("no menu item %r (after %r):\n%s" % (name, names[:n], dump(app)))
        if n == 0:
            # The same name may sit in a hidden menu; take what is on screen.
            showing = [h for h in hits if has_state(h[0], pyatspi.STATE_SHOWING)]
            hits = showing or hits
        acc, scope_path = hits[0]
        do_action(acc, "click")
    return True


def op_dialogs(app):
    out = []
    for i in range(app.childCount):
        win = app.getChildAtIndex(i)
        if win is None or role_of(win) not in DIALOG_ROLES:
            continue
        texts, buttons = [], []
        for acc, _ in descendants(win, [i]):
            role = role_of(acc)
            if role == "label":
                texts.append(full_text(acc) or acc.name or "")
            elif role == "push button":
                buttons.append(acc.name or "")
        out.append({"node": info(win, [i]), "texts": texts, "buttons": buttons})
    return out


def handle(req):
    op = req["op"]
    if op == "apps":
        return [{"name": name, "pid": pid} for _, name, pid in applications()]
    app = find_app(req["app"])
    sel = req.get("select") or {}
    if op == "find":
        if req.get("all"):
            return [info(a, p) for a, p in search(app, sel, all_=True)]
        return [info(a, p) for a, p in search(app, sel)]
    if op == "dump":
        return dump(app)
    if op == "menu":
        return op_menu(app, req["names"])
    if op == "dialogs":
        return op_dialogs(app)
    acc, path = target(app, sel)
    if op == "info":
        return info(acc, path)
    if op == "text":
        text = full_text(acc)
        if text is None:
            raise ValueError("%s %r has no Text interface" % (role_of(acc), acc.name))
        return text
    if op == "set_text":
        e = interface(acc, "queryEditableText")
        if e is None:
            raise ValueError("%s %r is not editable" % (role_of(acc), acc.name))
        if not e.setTextContents(req["text"]):
            raise ValueError("%s %r refused the text" % (role_of(acc), acc.name))
        return full_text(acc)
    if op == "relations":
        found = []
        for relation in acc.getRelationSet():
            targets = [relation.getTarget(i) for i in range(relation.getNTargets())]
            # The enum's own name, as ATSPI_RELATION_LABELLED_BY.
            found.append({"type": relation.getRelationType().value_name,
                          "targets": [[role_of(t), t.name] for t in targets]})
        return found
    if op == "action":
        return do_action(acc, req["action"])
    if op == "table":
        return op_table(acc, req.get("first_rows"))
    if op == "select_row":
        t = table_of(acc)
        if not 0 <= req["row"] < t.nRows:
            raise ValueError("row %d out of range (%d rows)" % (req["row"], t.nRows))
        t.addRowSelection(req["row"])
        return bool(t.isRowSelected(req["row"]))
    if op == "cell":
        # One cell by its place, without walking the others: a list of
        # every process can hold thousands.
        t = table_of(acc)
        if not 0 <= req["row"] < t.nRows:
            raise ValueError("row %d out of range (%d rows)" % (req["row"], t.nRows))
        cell = t.getAccessibleAt(req["row"], req.get("column", 0))
        if cell is None:
            raise NotFound("no cell at row %d" % req["row"])
        return info(cell, list(path) + [cell.getIndexInParent()])
    if op == "value":
        v = interface(acc, "queryValue")
        if v is None:
            raise ValueError("%s %r has no Value interface" % (role_of(acc), acc.name))
        return {"current": v.currentValue, "minimum": v.minimumValue, "maximum": v.maximumValue}
    if op == "selected_rows":
        return list(table_of(acc).getSelectedRows())
    if op == "char_extents":
        t = interface(acc, "queryText")
        if t is None:
            raise ValueError("%s %r has no Text interface" % (role_of(acc), acc.name))
        offset = req["offset"] if req["offset"] >= 0 else t.characterCount + req["offset"]
        return list(t.getCharacterExtents(offset, pyatspi.DESKTOP_COORDS))
    raise ValueError("unknown request %r" % op)


def main():
    req = json.loads(sys.argv[1])
    try:
        reply = {"result": handle(req)}
    except NotFound as e:
        reply = {"error": str(e), "kind": "not_found"}
    except Exception as e:  # report, so the test shows what AT-SPI said
        reply = {"error": "%s: %s" % (type(e).__name__, e), "kind": "atspi"}
    sys.stdout.write(json.dumps(reply))


if __name__ == "__main__":
    main()
