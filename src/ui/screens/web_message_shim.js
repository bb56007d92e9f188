// The application's side of the message path in the page: platform_webview.cpp wraps this body in
// one function together with qwebchannel.js and injects both at document creation into an isolated
// world, where the page's scripts can neither see nor change the built-ins they use. Each value
// that web_message_entry.js hands over waits in a queue until the web channel is connected; all of
// them leave in the order in which they were posted.

var pending = [];
var host = null;

function flush() {
    while (host !== null && pending.length > 0) {
        var message = pending.shift();
        if (message.isText)
            host.postMessage(message.value);
        else
            host.postNotText(message.value);
    }
}

function take(isText) {
    return function (event) {
        // The entry sends only texts; anything else did not come from it.
        if (typeof event.detail !== 'string')
            return;
        pending.push({ isText: isText, value: event.detail });
        flush();
    };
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

document.addEventListener('printchannel-message', take(true));
document.addEventListener('printchannel-not-text', take(false));
connect();
