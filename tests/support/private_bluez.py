#!/usr/bin/env python3
"""A stand-in BlueZ for tests: a private system bus on which this program serves org.bluez.

How to use it from a test folder (CMake):

    include(${PROJECT_SOURCE_DIR}/tests/support/private_bluez.cmake)
    set_tests_properties(my_test PROPERTIES
        FIXTURES_REQUIRED private_bluez RESOURCE_LOCK private_bluez
        ENVIRONMENT "${PRINTCHANNEL_PRIVATE_BLUEZ_ENVIRONMENT}")

The fixture's tests `private_bluez_start` and `private_bluez_stop` run this script. While the fixture
is up, DBUS_SYSTEM_BUS_ADDRESS (set by that ENVIRONMENT) points at a private dbus-daemon, and
BLUETOOTH_FORCE_DBUS_LE_VERSION makes Qt take its BlueZ D-Bus backend without a real bluetoothd.
There is one adapter, /org/bluez/hci0. Tests share the one stand-in, hence the RESOURCE_LOCK.

Each test scripts its peripherals through the control object /printchannel (interface
org.printchannel.BluezStandIn) on the same bus (C++: private_bluez.h):
    Reset()                        forget every device, discovery session and filter
    AddDevice(s json)              one peripheral, see DEVICE below
    Written(s address) -> ay       every byte written to the device's characteristics, in order
    Writes(s address) -> u         how many writes the device answered
    IsConnected(s address) -> b
    DropLink(s address)            the device drops its link now (a printer that goes to sleep)
    DiscoveryFilters() -> a{ss}    the transport of each client's discovery filter

DEVICE (JSON object; all keys but "address" may be left out):
    address         "AA:BB:CC:DD:EE:FF"
    name            the advertised name; without it BlueZ's Alias is the address with dashes
    transport       "le" (default), "bredr" or "dual"; heard only when a running discovery admits it
    advertising     true (default): heard while a discovery runs (an LE device only while unlinked)
    cached          false (default): true puts the device in BlueZ's cache from the start
    held            false (default): true starts it linked (Connected and ServicesResolved), as
                    BlueZ keeps a link after the process that made it died; implies cached
    paired          false (default): BlueZ's Paired property
    rtt_ms          time of one ATT round trip (reads and writes), default 0
    mtu             the negotiated ATT MTU in GattCharacteristic1.MTU, default 23; null: no property
    connect_ms      time a Connect takes, default 0; -1 never answers
    refuse_connect  the Connect fails with org.bluez.Error.Failed
    drop_after      after this many bytes the link drops and the pending write is never answered
    stall_after     after this many bytes writes are never answered; the link stays
    services        [{"uuid": ..., "characteristics": [{"uuid": ..., "flags": ["read", "write"],
                      "value": "hex", "fail_read": bool,
                      "descriptors": [{"uuid": ..., "fail_read": bool}]}]}]

BlueZ's rules kept here: one discovery filter per D-Bus client, each SetDiscoveryFilter replaces
that client's earlier one; a device is heard only while some client's discovery runs with a
transport that admits it ("auto" admits all); a device heard in a discovery gets an RSSI and is added
to the object tree; RSSI is cleared when the last discovery stops; GATT objects are exported before
ServicesResolved turns true; a value over 512 bytes fails with org.bluez.Error.InvalidValueLength.

Commands (all take --dir, the harness folder; everything lives under it):
    start     stop leftovers of an earlier run, start the bus and the stand-in, wait for org.bluez
    stop      stop both, remove the folder
    serve     (internal) the stand-in itself, on the bus given by --bus
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import time

START_TIMEOUT = 10.0
ADAPTER = "/org/bluez/hci0"
CONTROL = "/printchannel"
BLUEZ = "org.bluez"
ADVERTISING_INTERVAL_MS = 100
MAX_ATTRIBUTE_VALUE = 512


def socket_path(root):
    return os.path.join(root, "system.sock")


def bus_address(root):
    return "unix:path=" + socket_path(root)


def pid_file(root, name):
    return os.path.join(root, name + ".pid")


# ------------------------------------------------------------------------------------------------
# The stand-in (only imported when serving: start and stop need no D-Bus modules).


def serve(address):
    import dbus
    import dbus.mainloop.glib
    import dbus.service
    from gi.repository import GLib

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(address)

    PROPS = "org.freedesktop.DBus.Properties"
    OBJECT_MANAGER = "org.freedesktop.DBus.ObjectManager"

    class BluezError(dbus.DBusException):
        def __init__(self, name, text):
            super().__init__(text)
            self._dbus_error_name = "org.bluez.Error." + name

    class Exported(dbus.service.Object):
        """An object with one org.bluez interface and its properties."""

        interface = ""

        def __init__(self, path):
            super().__init__(bus, path)
            self.path = path
            self.props = {}

        def interfaces(self):
            return {self.interface: dict(self.props)}

        def set(self, **changed):
            self.props.update(changed)
            self.PropertiesChanged(self.interface, changed, [])

        def clear(self, name):
            if name in self.props:
                del self.props[name]
                self.PropertiesChanged(self.interface, {}, [name])

        @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
        def Get(self, interface, name):
            if interface != self.interface or name not in self.props:
                raise BluezError("InvalidArguments", "No such property " + name)
            return self.props[name]

        @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
        def GetAll(self, interface):
            if interface != self.interface:
                return dbus.Dictionary({}, signature="sv")
            return dbus.Dictionary(self.props, signature="sv")

        @dbus.service.method(PROPS, in_signature="ssv")
        def Set(self, interface, name, value):
            if interface != self.interface or name not in self.props:
                raise BluezError("InvalidArguments", "No such property " + name)
            self.set(**{name: value})

        @dbus.service.signal(PROPS, signature="sa{sv}as")
        def PropertiesChanged(self, interface, changed, invalidated):
            pass

    class Root(dbus.service.Object):
        def __init__(self):
            super().__init__(bus, "/")
            self.objects = {}  # path -> Exported

        def export(self, obj):
            self.objects[obj.path] = obj
            self.InterfacesAdded(obj.path, obj.interfaces())

        def unexport(self, obj):
            if self.objects.pop(obj.path, None) is None:
                return
            self.InterfacesRemoved(obj.path, [obj.interface])
            obj.remove_from_connection()

        @dbus.service.method(OBJECT_MANAGER, out_signature="a{oa{sa{sv}}}")
        def GetManagedObjects(self):
            return {path: obj.interfaces() for path, obj in self.objects.items()}

        @dbus.service.signal(OBJECT_MANAGER, signature="oa{sa{sv}}")
        def InterfacesAdded(self, path, interfaces):
            pass

        @dbus.service.signal(OBJECT_MANAGER, signature="oas")
        def InterfacesRemoved(self, path, interfaces):
            pass

    root = Root()

    def after(ms, callback, *args):
        if ms <= 0:
            GLib.idle_add(lambda: callback(*args) and False)
        else:
            GLib.timeout_add(ms, lambda: callback(*args) and False)

    class Descriptor(Exported):
        interface = "org.bluez.GattDescriptor1"

        def __init__(self, path, characteristic, script):
            super().__init__(path)
            self.characteristic = characteristic
            self.fail_read = bool(script.get("fail_read", False))
            self.props = {
                "UUID": dbus.String(script["uuid"]),
                "Characteristic": dbus.ObjectPath(characteristic.path),
                "Value": dbus.Array(bytes.fromhex(script.get("value", "")), signature="y"),
                "Flags": dbus.Array(["read"], signature="s"),
            }

        @dbus.service.method("org.bluez.GattDescriptor1", in_signature="a{sv}", out_signature="ay",
                             async_callbacks=("ok", "fail"))
        def ReadValue(self, options, ok, fail):
            device = self.characteristic.device
            if self.fail_read:
                after(device.rtt, fail, BluezError("NotPermitted", "Read not permitted"))
            else:
                after(device.rtt, ok, self.props["Value"])

    class Characteristic(Exported):
        interface = "org.bluez.GattCharacteristic1"

        def __init__(self, path, service, script):
            super().__init__(path)
            self.device = service.device
            self.fail_read = bool(script.get("fail_read", False))
            self.props = {
                "UUID": dbus.String(script["uuid"]),
                "Service": dbus.ObjectPath(service.path),
                "Value": dbus.Array(bytes.fromhex(script.get("value", "")), signature="y"),
                "Notifying": dbus.Boolean(False),
                "Flags": dbus.Array(script.get("flags", []), signature="s"),
            }
            if self.device.mtu is not None:
                self.props["MTU"] = dbus.UInt16(self.device.mtu)
            self.descriptors = [
                Descriptor(f"{path}/desc{index:04x}", self, d)
                for index, d in enumerate(script.get("descriptors", []), start=1)]

        @dbus.service.method("org.bluez.GattCharacteristic1", in_signature="a{sv}",
                             out_signature="ay", async_callbacks=("ok", "fail"))
        def ReadValue(self, options, ok, fail):
            if self.fail_read:
                after(self.device.rtt, fail, BluezError("NotPermitted", "Read not permitted"))
            else:
                after(self.device.rtt, ok, self.props["Value"])

        @dbus.service.method("org.bluez.GattCharacteristic1", in_signature="aya{sv}",
                             async_callbacks=("ok", "fail"))
        def WriteValue(self, value, options, ok, fail):
            self.device.write(bytes(value), str(options.get("type", "")), ok, fail)

    class Service(Exported):
        interface = "org.bluez.GattService1"

        def __init__(self, path, device, script):
            super().__init__(path)
            self.device = device
            self.props = {
                "UUID": dbus.String(script["uuid"]),
                "Device": dbus.ObjectPath(device.path),
                "Primary": dbus.Boolean(True),
                "Includes": dbus.Array([], signature="o"),
            }
            self.characteristics = [
                Characteristic(f"{path}/char{index:04x}", self, c)
                for index, c in enumerate(script.get("characteristics", []), start=1)]

    class Device(Exported):
        interface = "org.bluez.Device1"

        def __init__(self, script):
            self.address = script["address"].upper()
            super().__init__(ADAPTER + "/dev_" + self.address.replace(":", "_"))
            self.script = script
            self.transport = script.get("transport", "le")
            self.advertising = bool(script.get("advertising", True))
            self.rtt = int(script.get("rtt_ms", 0))
            self.mtu = script.get("mtu", 23)
            self.connect_ms = int(script.get("connect_ms", 0))
            self.refuse = bool(script.get("refuse_connect", False))
            self.drop_after = script.get("drop_after")
            self.stall_after = script.get("stall_after")
            self.written = bytearray()
            self.answered_writes = 0
            self.exported = False
            self.rssi = -50
            self.gatt = []
            name = script.get("name")
            self.props = {
                "Address": dbus.String(self.address),
                "AddressType": dbus.String("public"),
                "Alias": dbus.String(name if name else self.address.replace(":", "-")),
                "Adapter": dbus.ObjectPath(ADAPTER),
                "Paired": dbus.Boolean(bool(script.get("paired", False))),
                "Trusted": dbus.Boolean(False),
                "Blocked": dbus.Boolean(False),
                "LegacyPairing": dbus.Boolean(False),
                "Connected": dbus.Boolean(False),
                "ServicesResolved": dbus.Boolean(False),
                "UUIDs": dbus.Array([s["uuid"] for s in script.get("services", [])],
                                    signature="s"),
            }
            if name:
                self.props["Name"] = dbus.String(name)
            if self.transport != "le":
                self.props["Class"] = dbus.UInt32(0x040680)  # imaging: printer

        def heard(self):
            # Each advertisement seen gives a fresh RSSI; alternate so that it always changes.
            self.rssi = -51 if self.rssi == -50 else -50
            if not self.exported:
                self.props["RSSI"] = dbus.Int16(self.rssi)
                self.exported = True
                root.export(self)
            else:
                self.set(RSSI=dbus.Int16(self.rssi))

        def forget_rssi(self):
            if self.exported:
                self.clear("RSSI")

        def connected(self):
            return bool(self.props["Connected"])

        @dbus.service.method("org.bluez.Device1", async_callbacks=("ok", "fail"))
        def Connect(self, ok, fail):
            if self.connected():
                ok()
                return
            if self.connect_ms < 0:
                return  # never answered
            after(self.connect_ms, self._finish_connect, ok, fail)

        def _finish_connect(self, ok, fail):
            if self.refuse:
                fail(BluezError("Failed", "le-connection-abort-by-local"))
                return
            self.set(Connected=dbus.Boolean(True))
            self.export_gatt()
            ok()
            self.set(ServicesResolved=dbus.Boolean(True))

        def export_gatt(self):
            for index, s in enumerate(self.script.get("services", []), start=1):
                service = Service(f"{self.path}/service{index:04x}", self, s)
                self.gatt.append(service)
                root.export(service)
                for c in service.characteristics:
                    root.export(c)
                    for d in c.descriptors:
                        root.export(d)

        @dbus.service.method("org.bluez.Device1", async_callbacks=("ok", "fail"))
        def Disconnect(self, ok, fail):
            self.drop_link()
            ok()

        def drop_link(self):
            if not self.connected():
                return
            self.set(ServicesResolved=dbus.Boolean(False))
            for service in self.gatt:
                for c in service.characteristics:
                    for d in c.descriptors:
                        root.unexport(d)
                    root.unexport(c)
                root.unexport(service)
            self.gatt = []
            self.set(Connected=dbus.Boolean(False))

        def write(self, value, kind, ok, fail):
            if not self.connected():
                fail(BluezError("NotConnected", "Not connected"))
                return
            if len(value) > MAX_ATTRIBUTE_VALUE:
                fail(BluezError("InvalidValueLength", "Invalid Length"))
                return
            if self.drop_after is not None and len(self.written) >= int(self.drop_after):
                # The link goes; the pending write is never answered.
                after(self.rtt, self.drop_link)
                return
            if self.stall_after is not None and len(self.written) >= int(self.stall_after):
                return  # never answered
            self.written += value
            if kind == "command":
                ok()
                return
            after(self.rtt, self._answer_write, ok)

        def _answer_write(self, ok):
            self.answered_writes += 1
            ok()

    class Adapter(Exported):
        interface = "org.bluez.Adapter1"

        def __init__(self):
            super().__init__(ADAPTER)
            self.filters = {}   # client -> transport
            self.sessions = set()  # clients with a discovery running
            self.props = {
                "Address": dbus.String("00:1A:7D:DA:71:13"),
                "AddressType": dbus.String("public"),
                "Name": dbus.String("printchannel-test"),
                "Alias": dbus.String("printchannel-test"),
                "Class": dbus.UInt32(0x6c010c),
                "Powered": dbus.Boolean(True),
                "Discoverable": dbus.Boolean(False),
                "DiscoverableTimeout": dbus.UInt32(180),
                "Pairable": dbus.Boolean(True),
                "PairableTimeout": dbus.UInt32(0),
                "Discovering": dbus.Boolean(False),
                "UUIDs": dbus.Array([], signature="s"),
                "Modalias": dbus.String("usb:v1D6Bp0246d0542"),
            }
            self.timer = None

        def admits(self, device):
            transports = {self.filters.get(c, "auto") for c in self.sessions}
            if "auto" in transports:
                return True
            if device.transport == "dual":
                return bool(transports)
            return device.transport in transports

        def advertise(self):
            if not self.sessions:
                self.timer = None
                return False
            for device in list(devices.values()):
                # A linked LE device stops advertising.
                linked_le = device.connected() and device.transport == "le"
                if device.advertising and not linked_le and self.admits(device):
                    device.heard()
            return True

        def _update_discovering(self):
            running = bool(self.sessions)
            if running and self.timer is None:
                self.timer = GLib.timeout_add(ADVERTISING_INTERVAL_MS, self.advertise)
                GLib.idle_add(lambda: self.advertise() and False)
            if not running:
                for device in devices.values():
                    device.forget_rssi()
            if bool(self.props["Discovering"]) != running:
                self.set(Discovering=dbus.Boolean(running))

        def client_gone(self, client):
            self.filters.pop(client, None)
            if client in self.sessions:
                self.sessions.discard(client)
                self._update_discovering()

        @dbus.service.method("org.bluez.Adapter1", in_signature="a{sv}", sender_keyword="sender")
        def SetDiscoveryFilter(self, properties, sender=None):
            transport = str(properties.get("Transport", "auto"))
            if transport not in ("auto", "le", "bredr"):
                raise BluezError("InvalidArguments", "Invalid transport " + transport)
            self.filters[sender] = transport
            watch_client(sender)
            if sender in self.sessions:
                self._update_discovering()

        @dbus.service.method("org.bluez.Adapter1", out_signature="as")
        def GetDiscoveryFilters(self):
            return ["UUIDs", "RSSI", "Pathloss", "Transport", "DuplicateData"]

        @dbus.service.method("org.bluez.Adapter1", sender_keyword="sender")
        def StartDiscovery(self, sender=None):
            if sender in self.sessions:
                raise BluezError("InProgress", "Operation already in progress")
            self.sessions.add(sender)
            watch_client(sender)
            self._update_discovering()

        @dbus.service.method("org.bluez.Adapter1", sender_keyword="sender")
        def StopDiscovery(self, sender=None):
            if sender not in self.sessions:
                raise BluezError("Failed", "No discovery started")
            self.sessions.discard(sender)
            self._update_discovering()

        @dbus.service.method("org.bluez.Adapter1", in_signature="o")
        def RemoveDevice(self, path):
            for address, device in list(devices.items()):
                if device.path == path:
                    device.drop_link()
                    root.unexport(device)
                    del devices[address]
                    return
            raise BluezError("DoesNotExist", "Does Not Exist")

    adapter = Adapter()
    root.export(adapter)
    devices = {}  # address -> Device
    watched = set()

    def watch_client(client):
        if client in watched:
            return
        watched.add(client)

        def owner_changed(new_owner):
            if not new_owner:
                watched.discard(client)
                adapter.client_gone(client)
        bus.watch_name_owner(client, owner_changed)

    class Control(dbus.service.Object):
        def __init__(self):
            super().__init__(bus, CONTROL)

        def _device(self, address):
            device = devices.get(str(address).upper())
            if device is None:
                raise BluezError("DoesNotExist", "No stand-in device " + address)
            return device

        @dbus.service.method("org.printchannel.BluezStandIn")
        def Reset(self):
            for device in list(devices.values()):
                device.drop_link()
                if device.exported:
                    root.unexport(device)
                else:
                    device.remove_from_connection()
            devices.clear()
            adapter.filters.clear()
            adapter.sessions.clear()
            adapter._update_discovering()

        @dbus.service.method("org.printchannel.BluezStandIn", in_signature="s")
        def AddDevice(self, text):
            script = json.loads(text)
            address = script["address"].upper()
            if address in devices:
                raise BluezError("AlreadyExists", "Device exists " + address)
            device = Device(script)
            devices[address] = device
            if script.get("held", False):
                device.props["Connected"] = dbus.Boolean(True)
                device.props["ServicesResolved"] = dbus.Boolean(True)
                device.exported = True
                root.export(device)
                device.export_gatt()
            elif script.get("cached", False):
                device.exported = True
                root.export(device)

        @dbus.service.method("org.printchannel.BluezStandIn", in_signature="s",
                             out_signature="ay")
        def Written(self, address):
            return dbus.ByteArray(bytes(self._device(address).written))

        @dbus.service.method("org.printchannel.BluezStandIn", in_signature="s",
                             out_signature="u")
        def Writes(self, address):
            return dbus.UInt32(self._device(address).answered_writes)

        @dbus.service.method("org.printchannel.BluezStandIn", in_signature="s",
                             out_signature="b")
        def IsConnected(self, address):
            return self._device(address).connected()

        @dbus.service.method("org.printchannel.BluezStandIn", in_signature="s")
        def DropLink(self, address):
            self._device(address).drop_link()

        @dbus.service.method("org.printchannel.BluezStandIn", out_signature="a{ss}")
        def DiscoveryFilters(self):
            return dbus.Dictionary(adapter.filters, signature="ss")

    Control()
    # Own the name last, so that a client that sees it finds every object in place.
    name = dbus.service.BusName(BLUEZ, bus, do_not_queue=True)
    loop = GLib.MainLoop()
    signal.signal(signal.SIGTERM, lambda *_: loop.quit())
    loop.run()
    del name


# ------------------------------------------------------------------------------------------------
# Harness: the private bus and the stand-in as background processes.


def stop_process(root, name):
    path = pid_file(root, name)
    try:
        with open(path, encoding="utf-8") as f:
            pid = int(f.read().strip())
    except (OSError, ValueError):
        return
    try:
        os.kill(pid, signal.SIGTERM)
        for _ in range(50):
            os.kill(pid, 0)
            time.sleep(0.1)
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    os.remove(path)


def stop(root):
    stop_process(root, "standin")
    stop_process(root, "dbus")
    shutil.rmtree(root, ignore_errors=True)


def spawn(root, name, command, env=None):
    log = open(os.path.join(root, name + ".log"), "w", encoding="utf-8")
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                               start_new_session=True, env=env)
    with open(pid_file(root, name), "w", encoding="utf-8") as f:
        f.write(str(process.pid))
    return process


def bluez_owned(root):
    result = subprocess.run(
        ["dbus-send", "--bus=" + bus_address(root), "--print-reply",
         "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
         "org.freedesktop.DBus.NameHasOwner", "string:" + BLUEZ],
        capture_output=True, text=True, check=False)
    return result.returncode == 0 and "boolean true" in result.stdout


def start(root):
    stop(root)
    os.makedirs(root)
    config = os.path.join(root, "system.conf")
    with open(config, "w", encoding="utf-8") as f:
        f.write(f"""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={socket_path(root)}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
""")
    bus = spawn(root, "dbus", ["dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + config])
    deadline = time.monotonic() + START_TIMEOUT
    while not os.path.exists(socket_path(root)):
        if bus.poll() is not None or time.monotonic() > deadline:
            sys.exit("private_bluez: the private dbus-daemon did not start (see dbus.log)")
        time.sleep(0.05)
    standin = spawn(root, "standin", [sys.executable, os.path.abspath(__file__), "serve",
                                      "--bus", bus_address(root)])
    while not bluez_owned(root):
        if standin.poll() is not None or time.monotonic() > deadline:
            sys.exit("private_bluez: the stand-in did not take org.bluez (see standin.log)")
        time.sleep(0.05)
    print("private_bluez: org.bluez on " + bus_address(root))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("command", choices=("start", "stop", "serve"))
    parser.add_argument("--dir")
    parser.add_argument("--bus")
    args = parser.parse_args()
    if args.command == "serve":
        serve(args.bus)
    elif not args.dir:
        parser.error("--dir is required")
    elif args.command == "start":
        start(args.dir)
    else:
        stop(args.dir)


if __name__ == "__main__":
    main()
