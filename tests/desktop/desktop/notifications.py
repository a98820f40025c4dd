"""The notification daemon of the Desktop: the real xfce4-notifyd, which the
session bus starts for the first notification, its do-not-disturb setting,
and its bubbles as a person sees them.  Needs run(), xfconf_get/_set, the X
queries and a11y."""

import itertools
import uuid

from .accessibility import A11yNotFound
from .processes import TIMEOUT, wait_for

NOTIFYD = "xfce4-notifyd"
_sent = itertools.count(1)


class Notifications:
    """The Desktop's notification side."""

    def do_not_disturb(self):
        """xfce4-notifyd's /do-not-disturb: True, False, or None if unset."""
        v = self.xfconf_get(NOTIFYD, "/do-not-disturb")
        return None if v is None else v == "true"

    def set_do_not_disturb(self, on):
        """Set it as a user does in the daemon's settings; None removes it."""
        if on is None:
            self.run(["xfconf-query", "-c", NOTIFYD, "-p", "/do-not-disturb", "-r"])
        else:
            self.xfconf_set(NOTIFYD, "/do-not-disturb", bool(on))

    def bubble_windows(self):
        """The viewable windows of class xfce4-notifyd: its bubbles."""
        return [w for w in self._all_windows()
                if NOTIFYD in (self.window_class(w) or ()) and self.window_viewable(w)]

    def _showing(self, summary):
        try:
            return bool(self.a11y.find(NOTIFYD, role="label", name=summary, showing=True))
        except A11yNotFound:
            return False  # not on the accessibility bus yet

    def notification_shows(self, timeout=TIMEOUT):
        """Send a notification of normal urgency; True when its bubble shows.
        A critical one sent after it, which shows even under do-not-disturb,
        tells when the daemon has dealt with the first: it handles them in
        order, so once the second's bubble shows, the first's would too."""
        tag = "%d-%s" % (next(_sent), uuid.uuid4().hex[:8])
        normal, critical = "Tarvelin test %s" % tag, "Tarvelin barrier %s" % tag
        self.run(["notify-send", "-t", "4000", normal, "a message"])
        self.run(["notify-send", "-u", "critical", "-t", "4000", critical, "a message"])
        wait_for(lambda: self._showing(critical) and self.bubble_windows(), timeout,
                 message="the bubble of a critical notification")
        return self._showing(normal)
