// Page side of the message path: window.chrome.webview.postMessage over Qt WebChannel.
// platform_webview.cpp wraps this body in one function together with qwebchannel.js and injects it
// at document creation, before the print bridge and before any script of the page.
// Each posted value travels in its JSON form. Values posted before the channel is connected wait in
// a queue; all of them leave in the order they were posted.

// What the message path needs from the built-ins, taken before any script of the page runs: a page
// that later replaces JSON.stringify or Array.isArray changes nothing here.
var pristine = {
    stringify: window.JSON.stringify,
    parse: window.JSON.parse,
    isArray: window.Array.isArray,
    keys: window.Object.keys,
    create: window.Object.create,
    setPrototypeOf: window.Object.setPrototypeOf
};

// A copy of a channel envelope made of objects and arrays without prototypes: stringify then finds
// no toJSON that a page gave Object.prototype or Array.prototype (older libraries do), which would
// otherwise rewrite or empty the envelope. Envelopes are shallow; the message inside is a string.
function bare(value) {
    if (value === null || typeof value !== 'object')
        return value;
    var copy;
    if (pristine.isArray(value)) {
        copy = pristine.setPrototypeOf([], null);
        for (var i = 0; i < value.length; ++i)
            copy[i] = bare(value[i]);
        return copy;
    }
    copy = pristine.create(null);
    var keys = pristine.keys(value);
    for (var k = 0; k < keys.length; ++k)
        copy[keys[k]] = bare(value[keys[k]]);
    return copy;
}

// qwebchannel.js, wrapped in the same function, sends and receives through this JSON instead of
// the page's global one.
var JSON = {
    stringify: function (value) { return pristine.stringify(bare(value)); },
    parse: pristine.parse
};

var pending = [];
var host = null;

function flush() {
    while (host !== null && pending.length > 0)
        host.postMessage(pending.shift());
}

function connect() {
    if (typeof qt === 'undefined' || !qt.webChannelTransport) {
        setTimeout(connect, 20);  // the transport comes with the document; wait for it
        return;
    }
    new QWebChannel(qt.webChannelTransport, function (channel) {
        host = channel.objects.printChannelHost || null;
        flush();
    });
}

if (!window.chrome)
    window.chrome = {};
window.chrome.webview = {
    postMessage: function (message) {
        pending.push(pristine.stringify(message));
        flush();
    }
};
connect();
