// Page side of the message path: window.chrome.webview.postMessage over Qt WebChannel.
// platform_webview.cpp wraps this body in one function together with qwebchannel.js and injects it
// at document creation, before the print bridge and before any script of the page.
// Each posted value travels in its JSON form. Values posted before the channel is connected wait in
// a queue; all of them leave in the order they were posted.

var stringify = JSON.stringify;  // a page that replaces JSON.stringify later changes nothing here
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
        pending.push(stringify(message));
        flush();
    }
};
connect();
