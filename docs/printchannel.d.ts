// TypeScript declarations of window.PrintChannel, the object that PrintChannel gives every page it
// shows. See print-message.md for the message that postMessage and print take, and for examples.
// Outside PrintChannel (in an ordinary browser) the object is missing: test for it first.

export {};

declare global {
  interface Window {
    PrintChannel?: PrintChannel;
  }
}

/** The object that PrintChannel gives every page, before the page's own scripts run. */
export interface PrintChannel {
  /**
   * Asks for one receipt and forgets it: nothing answers. `message` is one print message as a JSON
   * text. A failure shows the "Print Error" dialog to the user.
   */
  postMessage(message: string): void;

  /**
   * Asks for one receipt and waits for its outcome. `message` is the same JSON text as for
   * postMessage. Resolves once the printer has taken the receipt (the spooler reported the job
   * done, the Bluetooth write was confirmed, the network printer took every byte); rejects with a
   * PrintChannelError. Settles within about 45 seconds in every case.
   */
  print(message: string, options?: PrintOptions): Promise<PrintResult>;

  /**
   * The roles that the settings give a printer, each with its printer and that printer's state,
   * read afresh at each call (at most 2 seconds per printer, all read side by side).
   */
  printers(): Promise<RolePrinter[]>;
}

export interface PrintOptions {
  /**
   * false: a failure of this print shows no "Print Error" dialog; the page tells the user itself.
   * Default true.
   */
  dialog?: boolean;
}

export interface PrintResult {
  /** "previewed" when PrintChannel runs with --preview (the receipt was shown, not printed). */
  status: "printed" | "previewed";
  /**
   * The printer, as the settings write it: "spooler:QUEUE", "bluetooth:ADDRESS" or
   * "network:HOST[:PORT]". Missing when previewed.
   */
  printer?: string;
  /** The message's role ("receipt" when it names none). */
  role: string;
  /** The order's number (receiptData.header.orderNoValue), when the message has one. */
  order?: string;
  /** How many times the receipt was printed (printer.copies, 1 to 10). */
  copies: number;
}

export type PrintErrorCode =
    /**
       The message cannot be read (a value that is no text, a broken key), or holds nothing to
       print.
     */
    |'invalid-message'
    /** The printer selection sheet was closed without a choice. */
    |'no-printer'
    /** The printer, or the way to it, did not print the receipt; `message` says why. */
    |'printer-failed'
    /** No outcome within the bound (35 s); the receipt may still print later. */
    |'timeout'
    /**
       The receipt's job was canceled at the print server, or PrintChannel closed, before it
       printed.
     */
    |'canceled';

/** What print() rejects with. */
export interface PrintChannelError extends Error {
  code: PrintErrorCode;
  /** The text of the "Print Error" dialog, e.g. 'Order 2317: Printer "Kitchen" is stopped: …'. */
  message: string;
}

export type PrinterState =
  | "ready"
  | "paper-low"
  | "paper-out"
  | "cover-open"
  | "offline"
  | "stopped"
  | "unknown";

export interface RolePrinter {
  role: string;
  /** The printer's reference, as the settings write it. */
  printer: string;
  state: PrinterState;
}
