// The page's own entry to the message path: window.chrome.webview.postMessage, and the promises of
// window.PrintChannel (print, printers and jobs), in the page's world. platform_webview.cpp injects it at
// document creation, right after the bridge and before any script of the page. It keeps the few
// built-ins it needs from that moment, so a page that later replaces any of them changes nothing
// here, and it hands each posted value or request on as a DOM event that the rest of the path
// (web_message_shim.js, in a world of its own) takes from `document`. Answers come back the same
// way, as events that the shim dispatches.
(function () {
    var CustomEventType = window.CustomEvent;
    var PromiseType = window.Promise;
    var ErrorType = window.Error;
    var dispatchEvent = window.EventTarget.prototype.dispatchEvent;
    var addEventListener = window.EventTarget.prototype.addEventListener;
    var detailOf = window.Object.getOwnPropertyDescriptor(CustomEventType.prototype, 'detail').get;
    var defineProperty = window.Object.defineProperty;
    var apply = window.Reflect.apply;
    var isArray = window.Array.isArray;
    var parse = window.JSON.parse;
    var encode = window.encodeURIComponent;
    var toText = window.String;
    var isFinite = window.isFinite;
    var setTimer = window.setTimeout;
    var clearTimer = window.clearTimeout;
    var target = window.document;

    // The last guards, should no answer come at all (a page that lost its document's events, say).
    // The application answers "timeout" itself once its own bound has run out: for a print, the
    // longest hold time of a role (a receipt may wait that long for its printer, a day at most)
    // and the spooler's 30 s; 2 s per printer for printers() (read side by side).
    var printGuardMs = 90000000;
    var printersGuardMs = 10000;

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

    function send(type, detail) {
        // A literal without a prototype: nothing the page puts on Object.prototype is read.
        var event = new CustomEventType(type, { __proto__: null, detail: detail });
        apply(dispatchEvent, target, [event]);
    }

    function postMessage(message) {
        if (typeof message === 'string')
            send('printchannel-message', message);
        else
            send('printchannel-not-text', kindOf(message));
    }

    if (!window.chrome)
        window.chrome = {};
    window.chrome.webview = { postMessage: postMessage };

    // Requests waiting for their answer, by number. No prototype, so no key of the page's is found.
    var waiting = { __proto__: null };
    var lastId = 0;

    function failure(code, message) {
        var error = new ErrorType(message);
        defineProperty(error, 'code', { __proto__: null, value: code, enumerable: true,
                                        writable: true, configurable: true });
        return error;
    }

    function settle(id, answer) {
        var request = waiting[id];
        if (!request)
            return;  // answered already, or never asked here
        delete waiting[id];
        apply(clearTimer, window, [request.timer]);
        if (answer.ok === true)
            request.resolve(answer.value);
        else
            request.reject(failure(answer.code, answer.message));
    }

    // Each request is one text: its number, its kind and what it carries, a line each, so that no
    // built-in of the page's (JSON.stringify, toJSON) is asked to write it.
    function ask(request, guardMs) {
        var id = ++lastId;
        return new PromiseType(function (resolve, reject) {
            var entry = { __proto__: null, resolve: resolve, reject: reject, timer: 0 };
            waiting[id] = entry;
            entry.timer = apply(setTimer, window, [function () {
                settle(id, { __proto__: null, ok: false, code: 'timeout',
                             message: 'PrintChannel did not answer in time; the receipt may still print.' });
            }, guardMs]);
            send('printchannel-request', id + '\n' + request);
        });
    }

    // On the window and in the capture phase, added before any script of the page: the page's
    // own listeners come later and cannot hold an answer back.
    apply(addEventListener, window, ['printchannel-answer', function (event) {
        var detail = apply(detailOf, event, []);
        if (typeof detail !== 'string')
            return;
        var answer;
        try {
            answer = parse(detail);
        } catch (e) {
            return;
        }
        if (answer !== null && typeof answer === 'object')
            settle(answer.id, answer);
    }, true]);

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

    var bridge = window.PrintChannel;
    if (bridge !== null && typeof bridge === 'object') {
        bridge.print = print;
        bridge.printers = printers;
        bridge.jobs = jobs;
    }
})();
