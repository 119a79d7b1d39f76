// The records the two native commands answer with, as the page receives them.

export interface DetectedController {
  name: string;
  model: string;
  vendorId: number;
  productId: number;
  serial: string;
  rawSerial: string;
  platform: string;
  detectedAt: number;
}

// Every key arrives, absent values as null; the optional marks keep the page tolerant of an
// answer that lacks one all the same.
export interface WarrantyLookup {
  status: string;
  serial?: string | null;
  model?: string | null;
  warrantyState?: string | null;
  warrantyEnd?: string | null;
  firstSeenAt?: string | null;
  lastCheckedAt?: string | null;
  checkCount?: number | null;
  uniqueClients?: number | null;
  source?: string | null;
  message?: string | null;
}

export type ConnectionState = "scanning" | "empty" | "connected" | "error";
export type LookupState = "idle" | "loading" | "pending" | "ready" | "error";
