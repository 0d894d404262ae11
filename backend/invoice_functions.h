#pragma once

// The invoice server functions that run on either backend.

#include "backend/function_registry.h"

// mark_invoices_paid {"invoice_ids": [id, ...], "payment_reason": text}: every listed invoice the caller may
// see whose status is "issued" (not a storno invoice, not deleted) becomes "paid"; its `notes` object keeps
// its keys and gains "manual_payment_reason" (trimmed) and "manual_payment_marked_at" (UTC). Notes this
// backend cannot read (encrypted on the device, or no JSON object) stay as they are: they may hold the
// invoice's links, and overwriting them would lose those. Answers {"ok": true, "updated": n}; a blank
// reason is refused with 400 {"ok": false, "error": "payment_reason_required"} before anything is written.
FunctionResponse markInvoicesPaid(FunctionContext& context, const Row& body);

// save_invoice_with_items {"p_invoice": {...}, "p_items": [{...}, ...]}: the invoice (updated when it names
// an id, added otherwise) and exactly these items under it, in one transaction, as the caller. Answers
// {"invoice": row, "items": [rows]}. An update that finds no row fails with "P0002" and writes nothing; with
// "p_expected_updated_at", an update of an invoice changed since fails with a BackendError of kRowChangedCode and
// writes nothing.
Row saveInvoiceWithItems(FunctionContext& context, const Row& params);
