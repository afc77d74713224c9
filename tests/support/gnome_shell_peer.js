// GNOME Shell as Keyglide's extension sees it, for the tests: a process that owns org.gnome.Shell
// on the tests' session bus and runs the extension's real bus side (bridge.js, in the form named
// by the first argument: "esm" or "legacy", from that form's folder given second). What the Shell would
// observe (focus, password entries, input sources) the test hands in through /Test, interface
// org.gnome.Shell.FakeTest: Report(s json), Figure() -> s json, Click(), Start(), Stop().
//
// gjs -m gnome_shell_peer.js FORM EXTENSION_FOLDER (the tests of the platform and of the program)

import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import System from 'system';

const [form, folder] = ARGV;

const TEST_XML = `<node><interface name="org.gnome.Shell.FakeTest">
  <method name="Report"><arg type="s" direction="in"/></method>
  <method name="Figure"><arg type="s" direction="out"/></method>
  <method name="Click"/>
  <method name="Start"/>
  <method name="Stop"/>
</interface></node>`;

function loadBridge() {
    if (form === 'legacy') {
        imports.searchPath.unshift(folder);
        return Promise.resolve(imports.bridge.Bridge);
    }
    return import(`file://${folder}/bridge.js`).then(module => module.Bridge);
}

const loop = new GLib.MainLoop(null, false);
// Held here for the life of the process: an exported object nobody holds is collected, and
// leaves the bus with it.
let bridge = null;
let test = null;

loadBridge().then(Bridge => {
    const connection = Gio.DBus.session;
    let figure = null;
    bridge = new Bridge(connection, value => {
        figure = value;
    });
    test = Gio.DBusExportedObject.wrapJSObject(TEST_XML, {
        Report(json) {
            bridge.report(JSON.parse(json));
        },
        Figure() {
            return JSON.stringify(figure);
        },
        Click() {
            bridge.show();
        },
        Start() {
            bridge.start();
        },
        Stop() {
            bridge.stop();
        },
    });
    test.export(connection, '/Test');
    bridge.start();
    // As the Shell asks for its name: another process may take it over, and the Shell waits in the
    // queue to have it back.
    Gio.bus_own_name_on_connection(connection, 'org.gnome.Shell', Gio.BusNameOwnerFlags.ALLOW_REPLACEMENT,
        null, () => {
            if (connection.is_closed())
                loop.quit();
        });
}).catch(error => {
    printerr(`gnome shell peer: ${error}`);
    System.exit(1);
});

loop.run();
