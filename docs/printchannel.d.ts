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
   * PrintChannelError. A printer that is not ready (out of paper, cover open, offline, a stopped
   * queue) holds the receipt: it prints by itself once the printer is back, and the promise settles
   * then, or rejects when the role's hold time (10 minutes unless the settings say otherwise) has
   * run out or staff canceled it. With `options.id`, a second print() with the same id within 24
   * hours prints nothing and settles with the first one's outcome.
   */
  print(message: string, options?: PrintOptions): Promise<PrintResult>;

  /** The recent prints of PrintChannel's journal, newest first (at most 100). */
  jobs(): Promise<PrintJob[]>;

  /**
   * The roles that the settings give a printer, each with its printer and that printer's state.
   * PrintChannel follows each role's printer while it runs and answers from what it last read
   * (within its interval); a printer it has not read yet is read now (at most 2 seconds per
   * printer, side by side, and one read at a time per printer however many ask).
   */
  printers(): Promise<RolePrinter[]>;

  /**
   * Listens for the application's events: "printerstate" comes when a role's printer changes its
   * state or its drawer (and for each role's first reading after PrintChannel starts: a page that
   * loads later asks printers() for the state of the moment), while PrintChannel follows the
   * printers (network and Bluetooth printers every 10 seconds when they print nothing, spooler
   * queues every 5 seconds).
   */
  addEventListener(type: "printerstate", listener: (event: PrinterStateEvent) => void): void;
  removeEventListener(type: "printerstate", listener: (event: PrinterStateEvent) => void): void;

  /**
   * Opens the cash drawer hung on the printer of `options.role` ("receipt" when not given) with
   * the pulse of the role's printer profile, and nothing else: no receipt. It goes as a small job
   * of its own, also while receipts wait for that printer's paper. Resolves once the printer took
   * the pulse; rejects with a PrintChannelError: "no-printer" when no printer serves the role,
   * "printer-failed" when the profile has no drawer or the printer did not take it,
   * "invalid-message" for a role that is no role name. Shows no dialog.
   */
  openDrawer(options?: { role?: string }): Promise<DrawerResult>;
}

export interface DrawerResult {
  /** "previewed" when PrintChannel runs with --preview (nothing was sent). */
  status: "sent" | "previewed";
  role: string;
  /** The printer, as the settings write it. */
  printer?: string;
}

export interface PrintOptions {
  /**
   * false: a failure of this print shows no "Print Error" dialog; the page tells the user itself.
   * Default true.
   */
  dialog?: boolean;
  /**
   * The print's own id (an order's number and a counter, say). Asked again with the same id, for
   * example after a network hiccup, PrintChannel prints nothing again and answers with the first
   * print's outcome. Kept 24 hours.
   */
  id?: string | number;
}

export type JobState =
  | "waiting"
  | "sending"
  | "printed"
  | "failed"
  | "canceled"
  | "held"
  | "possibly-printed";

/** One print of the journal. Never its message: it holds the customer's data. */
export interface PrintJob {
  /** The journal's number of the print (printchannel-cli reprint takes it). */
  job: number;
  /** The id that the page gave print(), when it gave one. */
  id?: string;
  order?: string;
  role: string;
  /** The printer reference; empty until the print was routed. */
  printer: string;
  state: JobState;
  copies: number;
  /** ISO 8601 times in UTC. */
  created: string;
  updated: string;
  /** Why it failed or waits, or the printer's note. */
  detail?: string;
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
    /**
       No outcome within the bound (the role's hold time and 35 s); the receipt may still print
       later.
     */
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

/** The cash drawer on the printer, where the printer reports it and the profile has a drawer. */
export type DrawerState = "open" | "closed" | null;

export interface RolePrinter {
  role: string;
  /** The printer's reference, as the settings write it. */
  printer: string;
  state: PrinterState;
  drawer: DrawerState;
}

export interface PrinterStateEvent extends RolePrinter {
  type: "printerstate";
}
