// Keyglide's KWin script: tells Keyglide which window is active, on every activation.
//
// Keyglide loads this file through KWin's scripting interface when it starts and unloads it when
// it quits. It sends the active window's desktop-file name, resource class and process id, and
// nothing else (no title, no contents), to Keyglide's object on the session bus. Plasma 6 names
// the active window workspace.activeWindow (signal windowActivated); Plasma 5 named it
// workspace.activeClient (signal clientActivated).

var service = "app.keyglide.Keyglide";
var path = "/app/keyglide/Keyglide/KWin";
var iface = "app.keyglide.KWin1";

// Plasma 5 hands out the resource class as bytes, Plasma 6 as text.
function text(value) {
    if (value === undefined || value === null) return "";
    if (typeof value === "string") return value;
    if (value instanceof ArrayBuffer) {
        var bytes = new Uint8Array(value);
        var result = "";
        for (var i = 0; i < bytes.length; ++i) result += String.fromCharCode(bytes[i]);
        return result;
    }
    return String(value);
}

// The process id as text: KWin passes script numbers on as doubles or integers depending on its
// version, and text arrives the same from every one.
function pidOf(window) {
    var pid = Number(window.pid);
    return isFinite(pid) && pid > 0 ? String(Math.floor(pid)) : "0";
}

function report(window) {
    if (!window) {
        callDBus(service, path, iface, "WindowActivated", "", "", "0");
        return;
    }
    callDBus(service, path, iface, "WindowActivated", text(window.desktopFileName), text(window.resourceClass),
             pidOf(window));
}

if (workspace.windowActivated !== undefined) {
    workspace.windowActivated.connect(report);
    report(workspace.activeWindow);
} else {
    workspace.clientActivated.connect(report);
    report(workspace.activeClient);
}
