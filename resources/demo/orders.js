// Sample print messages as the hosted POS web application posts them: every label and value is
// display text that the application has already formatted. A line's note is for the kitchen: only
// a kitchen ticket prints it.
var DEMO_ORDERS = [
  {
    kind: 'Dine-in',
    message: {
      receiptData: {
        header: {
          businessName: 'Caspian Grill',
          receiptTitle: 'Receipt',
          dateTitle: 'Date',
          dateValue: '16.12.2026 19:42',
          tableTitle: 'Table',
          tableValue: 'T4',
          orderNoTitle: 'Order No',
          orderNoValue: '#1042'
        },
        items: [
          {
            name: 'Lula kebab',
            quantity: '2',
            singlePrice: '9.50 AZN',
            totalPrice: '19.00 AZN',
            variantTitle: 'Lamb',
            note: 'No chilli, well done',
            addons: [
              {
                addonTitle: 'Sauce',
                options: [
                  {optionTitle: 'Garlic yoghurt', quantity: '1', singlePrice: '0.80 AZN', totalPrice: '0.80 AZN'},
                  {optionTitle: 'Sumac onions', quantity: '2', singlePrice: '0.50 AZN', totalPrice: '1.00 AZN'}
                ]
              }
            ]
          },
          {name: 'Shepherd salad', quantity: '1', singlePrice: '4.20 AZN', totalPrice: '4.20 AZN'},
          {
            name: 'Black tea',
            quantity: '1',
            singlePrice: '6.00 AZN',
            totalPrice: '6.00 AZN',
            variantTitle: 'Pot for two',
            addons: [
              {
                addonTitle: 'With the tea',
                options: [{optionTitle: 'Lemon', quantity: '1', singlePrice: '0.00 AZN', totalPrice: '0.00 AZN'}]
              }
            ]
          }
        ],
        footer: {
          itemsTitle: 'Items',
          itemsValue: '31.00 AZN',
          taxTitle: 'VAT 18% (included)',
          taxValue: '4.73 AZN',
          totalTitle: 'Total',
          totalValue: '31.00 AZN'
        }
      }
    }
  },
  {
    kind: 'Delivery',
    message: {
      receiptData: {
        header: {
          businessName: 'Baku Kitchen',
          receiptTitle: 'Qəbz',
          dateTitle: 'Tarix',
          dateValue: '16.12.2026 20:05',
          tableTitle: 'Növ',
          tableValue: 'Çatdırılma',
          orderNoTitle: 'Sifariş №',
          orderNoValue: '2317'
        },
        items: [
          {
            name: 'Qutab (göyərti ilə)',
            quantity: '3',
            singlePrice: '1,80 AZN',
            totalPrice: '5,40 AZN',
            addons: [
              {
                addonTitle: 'Əlavələr',
                options: [{optionTitle: 'Qatıq', quantity: '1', singlePrice: '1,00 AZN', totalPrice: '1,00 AZN'}]
              }
            ]
          },
          {name: 'Şah plov', quantity: '1', singlePrice: '14,50 AZN', totalPrice: '14,50 AZN', variantTitle: 'Böyük porsiya', note: 'Soğansız'},
          {name: 'Dovğa', quantity: '2', singlePrice: '3,20 AZN', totalPrice: '6,40 AZN'},
          {name: 'Şəkərbura', quantity: '4', singlePrice: '1,25 AZN', totalPrice: '5,00 AZN'}
        ],
        footer: {
          itemsTitle: 'Məhsullar',
          itemsValue: '32,30 AZN',
          taxTitle: 'ƏDV 18%',
          taxValue: '4,93 AZN',
          deliveryFeeTitle: 'Çatdırılma haqqı',
          deliveryFeeValue: '2,00 AZN',
          totalTitle: 'Cəmi',
          totalValue: '34,30 AZN'
        }
      },
      customerData: {
        customerInfoTitle: 'Müştəri',
        fullNameTitle: 'Ad, soyad',
        fullName: 'Aygün Məmmədova',
        phoneNumberTitle: 'Telefon',
        phoneNumber: '+994 50 123 45 67',
        emailTitle: 'E-poçt',
        email: 'aygun.m@example.com',
        addressBlockTitle: 'Ünvan',
        fullAddressTitle: 'Küçə',
        fullAddress: 'Nizami küçəsi 45, mənzil 12',
        cityAndCountryTitle: 'Şəhər',
        cityAndCountry: 'Bakı, Azərbaycan',
        postCodeTitle: 'Poçt indeksi',
        postCode: 'AZ1010',
        floorTitle: 'Mərtəbə',
        floor: 5,
        instructionsTitle: 'Qeyd',
        instructions: 'Zəngi çalmayın, uşaq yatır. Qapının yanında zəng edin.'
      }
    }
  },
  {
    kind: 'Dine-in',
    message: {
      receiptData: {
        header: {
          businessName: 'Samovar House',
          receiptTitle: 'Чек',
          dateTitle: 'Дата',
          dateValue: '16.12.2026 13:17',
          tableTitle: 'Стол',
          tableValue: '12',
          orderNoTitle: 'Заказ №',
          orderNoValue: '5581'
        },
        items: [
          {
            name: 'Пельмени сибирские',
            quantity: '2',
            singlePrice: '420 ₽',
            totalPrice: '840 ₽',
            variantTitle: 'Большая порция',
            addons: [
              {
                addonTitle: 'Соус',
                options: [
                  {optionTitle: 'Сметана', quantity: '2', singlePrice: '60 ₽', totalPrice: '120 ₽'},
                  {optionTitle: 'Аджика', quantity: '1', singlePrice: '50 ₽', totalPrice: '50 ₽'}
                ]
              }
            ]
          },
          {name: 'Борщ с пампушками', quantity: '1', singlePrice: '390 ₽', totalPrice: '390 ₽', note: 'Без чеснока'},
          {name: 'Чай чёрный с чабрецом', quantity: '1', singlePrice: '250 ₽', totalPrice: '250 ₽', variantTitle: 'Чайник 0,8 л'}
        ],
        footer: {
          itemsTitle: 'Сумма',
          itemsValue: '1 650 ₽',
          taxTitle: 'НДС 20% (включён)',
          taxValue: '275 ₽',
          totalTitle: 'Итого',
          totalValue: '1 650 ₽'
        }
      }
    }
  },
  {
    kind: 'Takeaway',
    message: {
      receiptData: {
        header: {
          businessName: 'The Old Caravanserai Restaurant & Tea House',
          receiptTitle: 'Takeaway receipt',
          dateTitle: 'Date',
          dateValue: '16.12.2026 21:30',
          tableTitle: 'Pick-up',
          tableValue: 'Counter 2',
          orderNoTitle: 'Order No',
          orderNoValue: 'TA-000981'
        },
        items: [
          {
            name: 'Grand family platter of mixed grilled meats with saffron rice, charred vegetables and three house sauces',
            quantity: '1',
            singlePrice: '64.90 AZN',
            totalPrice: '64.90 AZN',
            variantTitle: 'For six people, extra rice, no chilli in the vegetables',
            note: 'Pack the sauces apart from the meat',
            addons: [
              {
                addonTitle: 'Extra sauces for the platter (choose as many as you like)',
                options: [
                  {optionTitle: 'Pomegranate and walnut narsharab reduction', quantity: '2', singlePrice: '1.50 AZN', totalPrice: '3.00 AZN'},
                  {optionTitle: 'Smoked aubergine and garlic yoghurt', quantity: '1', singlePrice: '1.50 AZN', totalPrice: '1.50 AZN'}
                ]
              },
              {
                addonTitle: 'Bread',
                options: [{optionTitle: 'Tandir bread, whole', quantity: '3', singlePrice: '0.70 AZN', totalPrice: '2.10 AZN'}]
              }
            ]
          },
          {name: 'Baklava', quantity: '12', singlePrice: '1.10 AZN', totalPrice: '13.20 AZN', addons: []}
        ],
        footer: {
          itemsTitle: 'Items',
          itemsValue: '84.70 AZN',
          taxTitle: 'VAT 18% (included)',
          taxValue: '12.92 AZN',
          totalTitle: 'Total to pay at the counter',
          totalValue: '84.70 AZN'
        }
      }
    }
  },
  {
    kind: 'Error sample',
    errorSample: true,
    message: {
      receiptData: {
        header: {
          businessName: 'Sheki Halva House',
          receiptTitle: 'Qəbz',
          dateTitle: 'Tarix',
          dateValue: '16.12.2026 16:00',
          tableTitle: 'Masa',
          tableValue: '3',
          orderNoTitle: 'Sifariş №',
          orderNoValue: '77'
        },
        // A quantity sent as a number instead of display text: the receipt is refused.
        items: [{name: 'Şəki halvası', quantity: 2, singlePrice: '8,00 AZN', totalPrice: '16,00 AZN'}],
        footer: {itemsTitle: 'Məhsullar', itemsValue: '16,00 AZN', taxTitle: 'ƏDV', taxValue: '2,44 AZN', totalTitle: 'Cəmi', totalValue: '16,00 AZN'}
      }
    }
  }
];
