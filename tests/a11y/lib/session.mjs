// The desktop session the tests need: an X server and a private D-Bus
// session, as tests/a11y/run sets up. Without them WebKitWebDriver waits
// forever for a window, so say so at once.
export function desktopSessionProblems() {
  const problems = [];
  if (!process.env.DISPLAY) problems.push('DISPLAY is not set (run under xvfb-run -a)');
  if (!process.env.DBUS_SESSION_BUS_ADDRESS) {
    problems.push('DBUS_SESSION_BUS_ADDRESS is not set (run under dbus-run-session, after DISPLAY is exported)');
  }
  if (process.env.NO_AT_BRIDGE === '1') problems.push('NO_AT_BRIDGE=1 hides the app from the accessibility bus: unset it');
  return problems;
}

export function requireDesktopSession(what) {
  const problems = desktopSessionProblems();
  if (problems.length > 0) {
    throw new Error(`cannot start ${what} (run the tests with tests/a11y/run):\n  - ${problems.join('\n  - ')}`);
  }
}
