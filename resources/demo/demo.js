// Shows the sample orders and prints one as a JSON text through window.PrintChannel.print on
// "Print"; "Kitchen ticket" prints the same order for the printer of the role "kitchen", whose
// kitchen profile (kitchen=kitchen-80mm under [profiles] in the settings) makes a kitchen ticket
// of it: order, table, lines, options and notes, no prices. Each print's outcome shows beside the
// buttons, as a POS marks a ticket as printed. "Open drawer" opens the cash drawer on the receipt
// printer, without a receipt; the receipt printer's state shows beside it as PrintChannel tells it.
(function () {
  'use strict';

  var bridge = window.PrintChannel;
  document.getElementById('no-bridge').hidden = !!bridge;

  function summaryOf(message) {
    var header = message.receiptData.header;
    var customer = message.customerData;
    if (customer)
      return customer.fullName + ' · ' + customer.fullAddress + ', ' + customer.cityAndCountry;
    return header.tableTitle + ' ' + header.tableValue + ' · ' + header.dateValue;
  }

  // The order as it is, for the printer of the role "kitchen": what a ticket leaves out (prices,
  // totals, the address) is the kitchen profile's to leave out, not the page's. A page that names
  // no role prints on the "receipt" printer.
  function kitchenTicketOf(message) {
    return Object.assign({printer: {role: 'kitchen'}}, message);
  }

  function addLine(list, text, className) {
    var line = document.createElement('li');
    line.textContent = text;
    if (className)
      line.className = className;
    list.appendChild(line);
  }

  // What became of a print, in a line under the order's buttons.
  function showOutcome(output, what, printing) {
    output.className = 'outcome pending';
    output.textContent = what + ': printing…';
    printing.then(function (printed) {
      output.className = 'outcome printed';
      output.textContent = what + ': ' +
        (printed.status === 'previewed' ? 'shown in the preview' : 'printed on ' + printed.printer) +
        (printed.copies > 1 ? ' (' + printed.copies + ' copies)' : '');
    }, function (error) {
      output.className = 'outcome failed';
      // In staff's words; the code and the technical message are for the POS's developers.
      var words = {
        'no-printer': 'not printed, no printer was chosen',
        'timeout': 'not confirmed yet, it may still print',
        'invalid-message': 'not printed, the order cannot be printed',
        'canceled': 'not printed, it was canceled',
        'printer-failed': 'not printed, the printer did not take it'
      };
      output.textContent = what + ': ' + (words[error.code] || 'not printed');
      output.title = error.message;
    });
  }

  var drawerButton = document.getElementById('open-drawer');
  var drawerOutcome = document.getElementById('drawer-outcome');
  drawerButton.disabled = !bridge || typeof bridge.openDrawer !== 'function';
  drawerButton.addEventListener('click', function () {
    drawerOutcome.textContent = 'Opening…';
    drawerOutcome.title = '';
    bridge.openDrawer({role: 'receipt'}).then(function (opened) {
      drawerOutcome.textContent = opened.status === 'previewed'
        ? 'Drawer: preview only' : 'Drawer opened';
    }, function (error) {
      drawerOutcome.textContent = 'Drawer not opened (' + error.code + ')';
      drawerOutcome.title = error.message;
    });
  });

  // The receipt printer's state: as it is when the page loads, then each change.
  var printerState = document.getElementById('printer-state');
  function showPrinterState(printer) {
    if (printer.role === 'receipt')
      printerState.textContent = 'Printer: ' + printer.state +
        (printer.drawer ? ', drawer ' + printer.drawer : '');
  }
  if (bridge && typeof bridge.addEventListener === 'function') {
    bridge.addEventListener('printerstate', showPrinterState);
    bridge.printers().then(function (printers) { printers.forEach(showPrinterState); },
                           function () {});
  }

  var template = document.getElementById('order-card');
  var container = document.getElementById('orders');
  DEMO_ORDERS.forEach(function (sample) {
    var receipt = sample.message.receiptData;
    var card = template.content.firstElementChild.cloneNode(true);
    if (sample.errorSample)
      card.classList.add('error-sample');
    card.querySelector('.kind').textContent = sample.kind;
    card.querySelector('.number').textContent = receipt.header.orderNoValue;
    card.querySelector('.title').textContent = receipt.header.businessName;
    card.querySelector('.summary').textContent = sample.errorSample
      ? 'An order with a number where text belongs: printing it shows the error dialog.'
      : summaryOf(sample.message);
    var lines = card.querySelector('.lines');
    receipt.items.forEach(function (item) {
      addLine(lines, item.quantity + ' × ' + item.name +
        (item.variantTitle ? ' (' + item.variantTitle + ')' : '') + ' — ' + item.totalPrice);
      (item.addons || []).forEach(function (addon) {
        addon.options.forEach(function (option) {
          addLine(lines, '+ ' + option.quantity + ' × ' + option.optionTitle, 'addon');
        });
      });
      if (item.note)
        addLine(lines, item.note, 'note');
    });
    card.querySelector('.total').textContent =
      receipt.footer.totalTitle + ': ' + receipt.footer.totalValue;
    var output = card.querySelector('.outcome');
    var button = card.querySelector('.print');
    button.disabled = !bridge;
    button.addEventListener('click', function () {
      showOutcome(output, 'Receipt', bridge.print(JSON.stringify(sample.message)));
    });
    var kitchenButton = card.querySelector('.kitchen');
    kitchenButton.hidden = !!sample.errorSample;
    kitchenButton.disabled = !bridge;
    kitchenButton.addEventListener('click', function () {
      showOutcome(output, 'Kitchen ticket', bridge.print(JSON.stringify(kitchenTicketOf(sample.message))));
    });
    container.appendChild(card);
  });
})();
