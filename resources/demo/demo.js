// Shows the sample orders and posts one as a JSON text through window.PrintChannel on "Print".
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
    container.appendChild(card);
  });
})();
