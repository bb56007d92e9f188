// The page's own entry to the message path: window.chrome.webview.postMessage, in the page's world.
// platform_webview.cpp injects it at document creation, before any script of the page. It keeps
// the few built-ins it needs from that moment, so a page that later replaces any of them changes
// nothing here, and it hands each posted value on as a DOM event that the rest of the path
// (web_message_shim.js, in a world of its own) takes from `document`.
(function () {
    var CustomEventType = window.CustomEvent;
    var dispatchEvent = window.EventTarget.prototype.dispatchEvent;
    var apply = window.Reflect.apply;
    var isArray = window.Array.isArray;
    var target = window.document;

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
})();
