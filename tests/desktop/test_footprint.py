"""What the built program loads to run: no GL driver, which GDK would
otherwise load at start to choose its visuals, unless the user asks for it."""

import unittest

from tarvelin_case import TarvelinCase

# Mesa's and the GL dispatch libraries, and the drivers they load.
GL = ("libGL.so", "libGLX", "libEGL", "_dri.so", "libgallium", "libLLVM")


def gl_mapped(pid):
    with open("/proc/%d/maps" % pid) as f:
        return sorted({line.split()[-1] for line in f if any(name in line for name in GL)})


class FootprintTest(TarvelinCase):
    shared_desktop = True
    desktop_options = {"window_manager": False, "tray": False}

    def test_no_gl_driver_is_loaded_unless_the_user_asks_for_one(self):
        # The second row shows that GDK on this X server would load one.
        for row, env, loaded in (("as it starts", None, False),
                                 ("with GDK_GL=always of the user's own", {"GDK_GL": "always"}, True)):
            with self.subTest(row):
                prog = self.start(extra_env=env, wait_icon=False)
                try:
                    # GDK's own window bears the program's name once the
                    # display is open and its visuals are chosen.
                    self.desk.wait_window("tarvelin", pid=prog.pid, viewable=False)
                    self.assertEqual(bool(gl_mapped(prog.pid)), loaded, gl_mapped(prog.pid))
                finally:
                    prog.stop()


if __name__ == "__main__":
    unittest.main()
