// Shows the sample orders and posts one as a JSON text through window.PrintChannel on "Print";
// "Kitchen ticket" posts the order's lines, without prices, for the printer of the role "kitchen".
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

  function withoutPrices(row) {
    return Object.assign({}, row, {singlePrice: '', totalPrice: ''});
  }

  // What the kitchen needs of an order: its lines with their variants, add-ons and options.
  // A page that names no role prints on the "receipt" printer; this one asks for "kitchen".
  function kitchenTicketOf(message) {
    var receipt = message.receiptData;
    return {
      printer: {role: 'kitchen'},
      receiptData: {
        header: Object.assign({}, receipt.header, {receiptTitle: 'Kitchen ticket'}),
        items: receipt.items.map(function (item) {
          var line = withoutPrices(item);
          if (item.addons) {
            line.addons = item.addons.map(function (addon) {
              return {addonTitle: addon.addonTitle, options: addon.options.map(withoutPrices)};
            });
          }
          return line;
        }),
        footer: {}
      }
    };
  }

  function addLine(list, text, className) {
    var line = document.createElement('li');
    line.textContent = text;
    if (className)
      line.className = className;
    list.appendChild(line);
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
    });
    card.querySelector('.total').textContent =
      receipt.footer.totalTitle + ': ' + receipt.footer.totalValue;
    var button = card.querySelector('.print');
    button.disabled = !bridge;
    button.addEventListener('click', function () {
      bridge.postMessage(JSON.stringify(sample.message));
    });
    var kitchenButton = card.querySelector('.kitchen');
    kitchenButton.hidden = !!sample.errorSample;
    kitchenButton.disabled = !bridge;
    kitchenButton.addEventListener('click', function () {
      bridge.postMessage(JSON.stringify(kitchenTicketOf(sample.message)));
    });
    container.appendChild(card);
  });
})();
