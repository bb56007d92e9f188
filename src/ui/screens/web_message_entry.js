// The page's own entry to the message path: window.chrome.webview.postMessage, and the promises of
// window.PrintChannel (print, printers, jobs and openDrawer), in the page's world. platform_webview.cpp injects it at
// document creation, right after the bridge and before any script of the page. It keeps the few
// built-ins it needs from that moment, so a page that later replaces any of them changes nothing
// here. Posts, requests and answers travel over a MessageChannel of its own, whose other end it
// hands to the rest of the path (web_message_shim.js, in a world of its own) before any script of
// the page can listen; no page script ever holds either end, so none can read or forge them.
(function () {
    var PromiseType = window.Promise;
    var ErrorType = window.Error;
    var MessageEventType = window.MessageEvent;
    var dispatchEvent = window.EventTarget.prototype.dispatchEvent;
    var sendOnPort = window.MessagePort.prototype.postMessage;
    var dataOf = window.Object.getOwnPropertyDescriptor(MessageEventType.prototype, 'data').get;
    var defineProperty = window.Object.defineProperty;
    var hasOwn = window.Object.prototype.hasOwnProperty;
    var apply = window.Reflect.apply;
    var isArray = window.Array.isArray;
    var parse = window.JSON.parse;
    var encode = window.encodeURIComponent;
    var toText = window.String;
    var isFinite = window.isFinite;
    var setTimer = window.setTimeout;
    var bridge = window.PrintChannel;
    var clearTimer = window.clearTimeout;

    // The last guards, should no answer come at all (a page that lost its document's channel, say).
    // The application answers "timeout" itself once its own bound has run out: for a print, the
    // longest hold time of a role (a receipt may wait that long for its printer, a day at most)
    // and the spooler's 30 s; 2 s per printer for printers() (read side by side).
    var printGuardMs = 90000000;
    var printersGuardMs = 10000;
    // The application answers a drawer within 35 s, whatever the printer does.
    var drawerGuardMs = 40000;

    // The shim listens for this one event from its own start, which comes first; the page has no
    // listener yet, as none of its scripts has run, and the shim takes only the first offer.
    var channel = new window.MessageChannel();
    var port = channel.port1;
    apply(dispatchEvent, window.document,
          [new MessageEventType('printchannel-connect', { __proto__: null, ports: [channel.port2] })]);
    channel = null;

    // What a value that is not a text was, in a word that the application turns into its error.
    function kindOf(value) {
        if (value === null)
            return 'null';
        if (typeof value === 'object')
            return isArray(value) ? 'array' : 'object';
        if (typeof value === 'boolean')
            return value ? 'true' : 'false';
        return typeof value;  // number, bigint, undefined, function, symbol
    }

    // Everything goes to the shim as one text: what it is on the first line, then what it carries.
    function send(text) {
        apply(sendOnPort, port, [text]);
    }

    function postMessage(message) {
        if (typeof message === 'string')
            send('post\n' + message);
        else
            send('not-text\n' + kindOf(message));
    }

    if (!window.chrome)
        window.chrome = {};
    window.chrome.webview = { postMessage: postMessage };

    // Requests waiting for their answer, by number. No prototype, so no key of the page's is found.
    var waiting = { __proto__: null };
    var lastId = 0;

    // A key of an answer, read only when the answer holds it itself: the page's prototypes are
    // never asked.
    function field(object, key) {
        return apply(hasOwn, object, [key]) ? object[key] : undefined;
    }

    function failure(code, message) {
        var error = new ErrorType(message);
        defineProperty(error, 'code', { __proto__: null, value: code, enumerable: true,
                                        writable: true, configurable: true });
        return error;
    }

    // A promise resolved with an object calls that object's `then`, if it finds one, to follow it.
    // An own `then` of no value hides one that the page put on Object.prototype or
    // Array.prototype, which could otherwise hang the answer or change it.
    function notThenable(value) {
        if (value !== null && typeof value === 'object')
            defineProperty(value, 'then', { __proto__: null, value: undefined, writable: true,
                                            configurable: true });
        return value;
    }

    function takeWaiting(id) {
        if (typeof id !== 'number')
            return null;
        var request = waiting[id];
        if (!request)
            return null;  // answered already, or never asked here
        delete waiting[id];
        apply(clearTimer, window, [request.timer]);
        return request;
    }

    function settle(answer) {
        var request = takeWaiting(field(answer, 'id'));
        if (request === null)
            return;
        if (field(answer, 'ok') === true)
            request.resolve(notThenable(field(answer, 'value')));
        else
            request.reject(failure(field(answer, 'code'), field(answer, 'message')));
    }

    // Each request is one text: its number, its kind and what it carries, a line each, so that no
    // built-in of the page's (JSON.stringify, toJSON) is asked to write it.
    function ask(request, guardMs) {
        var id = ++lastId;
        return new PromiseType(function (resolve, reject) {
            var entry = { __proto__: null, resolve: resolve, reject: reject, timer: 0 };
            waiting[id] = entry;
            entry.timer = apply(setTimer, window, [function () {
                var timedOut = takeWaiting(id);
                if (timedOut !== null)
                    timedOut.reject(failure('timeout', 'PrintChannel did not answer in time; the '
                                                           + 'receipt may still print.'));
            }, guardMs]);
            send('request\n' + id + '\n' + request);
        });
    }

    // Set now, while MessagePort.prototype is still the browser's own.
    port.onmessage = function (event) {
        var text = apply(dataOf, event, []);
        if (typeof text !== 'string')
            return;
        var answer;
        try {
            answer = parse(text);
        } catch (e) {
            return;
        }
        if (answer === null || typeof answer !== 'object')
            return;
        if (typeof field(answer, 'event') === 'string')
            raise(answer);
        else
            settle(answer);
    };

    // The page's listeners of the application's events, by type. No prototype, so no key of the
    // page's is found; each list is copied before it is called, so a listener that adds or
    // removes one changes the next event only.
    var listeners = { __proto__: null };
    var eventTypes = { __proto__: null, printerstate: true };

    function addEventListener(type, listener) {
        if (typeof type !== 'string' || !eventTypes[type] || typeof listener !== 'function')
            return;
        var list = listeners[type] || [];
        for (var i = 0; i < list.length; ++i) {
            if (list[i] === listener)
                return;
        }
        var copy = [];
        for (var j = 0; j < list.length; ++j)
            copy[j] = list[j];
        copy[copy.length] = listener;
        listeners[type] = copy;
    }

    function removeEventListener(type, listener) {
        var list = typeof type === 'string' ? listeners[type] : undefined;
        if (!list)
            return;
        var kept = [];
        for (var i = 0; i < list.length; ++i) {
            if (list[i] !== listener)
                kept[kept.length] = list[i];
        }
        listeners[type] = kept;
    }

    // A printerstate event: {type, role, printer, state, drawer}, a fresh object for each
    // listener, so that one listener cannot change what the next one hears.
    function raise(message) {
        var type = field(message, 'event');
        var list = listeners[type];
        if (!list)
            return;
        for (var i = 0; i < list.length; ++i) {
            var event = {
                type: type,
                role: field(message, 'role'),
                printer: field(message, 'printer'),
                state: field(message, 'state'),
                drawer: field(message, 'drawer')
            };
            try {
                apply(list[i], bridge, [notThenable(event)]);
            } catch (e) {
                // A listener that throws does not keep the others from hearing it.
            }
        }
    }

    // The print's own id, which makes a print() asked again with it print nothing: a text, or a
    // finite number as its text; anything else is no id. Encoded so that it stays one line.
    function idOf(options) {
        var id = options.id;
        if (typeof id === 'number' && isFinite(id))
            id = toText(id);
        return typeof id === 'string' ? encode(id) : '';
    }

    function print(text, options) {
        var dialog = true;
        var id = '';
        if (options !== null && typeof options === 'object') {
            try {
                dialog = options.dialog !== false;
            } catch (e) {
                // An options object whose getter throws keeps the default.
            }
            try {
                id = idOf(options);
            } catch (e) {
                id = '';
            }
        }
        var flag = dialog ? '1' : '0';
        if (typeof text === 'string')
            return ask('print\n' + flag + '\n' + id + '\n' + text, printGuardMs);
        return ask('not-text\n' + flag + '\n' + kindOf(text), printGuardMs);
    }

    function printers() {
        return ask('printers\n', printersGuardMs);
    }

    function jobs() {
        return ask('jobs\n', printersGuardMs);
    }

    // The role whose printer opens its drawer: options.role when it is a text, else "receipt".
    // Encoded so that it stays one line; the application refuses what is no role name.
    function openDrawer(options) {
        var role = 'receipt';
        if (options !== null && typeof options === 'object') {
            try {
                if (typeof options.role === 'string')
                    role = options.role;
            } catch (e) {
                // An options object whose getter throws keeps the default.
            }
        }
        return ask('drawer\n' + encode(role), drawerGuardMs);
    }

    if (bridge !== null && typeof bridge === 'object') {
        bridge.print = print;
        bridge.printers = printers;
        bridge.jobs = jobs;
        bridge.openDrawer = openDrawer;
        bridge.addEventListener = addEventListener;
        bridge.removeEventListener = removeEventListener;
    }
})();
