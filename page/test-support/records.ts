// The records the native commands answer with, as the page receives them.
import type { DetectedController, WarrantyLookup } from "../src/identity/types";

// One scan_controllers entry: an Xbox Series pad on a USB cable.
export function detectedController(serial: string, extra: Partial<DetectedController> = {}): DetectedController {
  return {
    name: "Xbox Wireless Controller",
    model: "Xbox Series X|S 无线手柄（1914）",
    vendorId: 1118,
    productId: 2834,
    serial,
    rawSerial: serial,
    platform: "Windows",
    detectedAt: 1765790000000,
    ...extra,
  };
}

// The lookup_warranty answer: every key present, absent values null.
export function warrantyRecord(fields: Partial<WarrantyLookup> = {}): WarrantyLookup {
  return {
    status: "ok",
    serial: null,
    model: null,
    warrantyState: null,
    warrantyEnd: null,
    firstSeenAt: null,
    lastCheckedAt: null,
    checkCount: null,
    uniqueClients: null,
    source: null,
    message: null,
    ...fields,
  };
}
