import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { errorText, invoke } from "../bridge";
import { getClientId } from "./clientId";
import type { ConnectionState, DetectedController, LookupState, WarrantyLookup } from "./types";

export const RESCAN_INTERVAL_MS = 2_500;
export const POLL_DELAY_MS = 3_000;
export const POLL_DEADLINE_MS = 90_000;
export const COPIED_MS = 1_600;

export interface IdentityState {
  connectionState: ConnectionState;
  controllers: DetectedController[];
  selectedController: DetectedController | null;
  scanError: string;
  lookupState: LookupState;
  lookupResult: WarrantyLookup | null;
  lookupError: string;
  copied: boolean;
  rescanControllers(showScanning?: boolean): void;
  selectSerial(serial: string): void;
  startLookupRun(serial: string): void;
  copySerial(): void;
}

function wait(ms: number): Promise<void> {
  return new Promise((done) => setTimeout(done, ms));
}

// The identity tab's state. It lives in the frame, which shows the connection pill and feeds
// the functional-check tab from it.
export function useIdentity(): IdentityState {
  const [controllers, setControllers] = useState<DetectedController[]>([]);
  const [selectedSerial, setSelectedSerial] = useState<string | null>(null);
  const [connectionState, setConnectionState] = useState<ConnectionState>("scanning");
  const [scanError, setScanError] = useState("");
  const [lookupState, setLookupState] = useState<LookupState>("idle");
  const [lookupResult, setLookupResult] = useState<WarrantyLookup | null>(null);
  const [lookupError, setLookupError] = useState("");
  const [copied, setCopied] = useState(false);
  // Read by running lookups after every answer and before every round; a change of either
  // ends the run that sees it.
  const runSerial = useRef("");
  const runCounter = useRef(0);

  const selectedController =
    controllers.find((c) => c.serial === selectedSerial) ?? controllers[0] ?? null;

  const endRun = useCallback(() => {
    runSerial.current = "";
    runCounter.current += 1;
  }, []);

  // Scans overlap on purpose (the timer never waits); each answer is applied as it arrives.
  const rescanControllers = useCallback(
    (showScanning = false) => {
      if (showScanning) setConnectionState("scanning");
      invoke<DetectedController[]>("scan_controllers").then(
        (list) => {
          setControllers(list);
          setScanError("");
          if (list.length === 0) {
            setConnectionState("empty");
            setSelectedSerial(null);
            endRun();
            setLookupResult(null);
            setLookupState("idle");
            return;
          }
          setConnectionState("connected");
          setSelectedSerial((kept) =>
            kept !== null && list.some((c) => c.serial === kept) ? kept : list[0].serial,
          );
        },
        (error: unknown) => {
          setConnectionState("error");
          setScanError(errorText(error));
        },
      );
    },
    [endRun],
  );

  const startLookupRun = useCallback((serial: string) => {
    runCounter.current += 1;
    const run = runCounter.current;
    runSerial.current = serial;
    setLookupState("loading");
    setLookupError("");
    const current = () => runCounter.current === run && runSerial.current === serial;
    void (async () => {
      const deadline = Date.now() + POLL_DEADLINE_MS;
      let poll = false;
      while (current()) {
        let answer: WarrantyLookup;
        try {
          answer = await invoke<WarrantyLookup>("lookup_warranty", {
            serial,
            clientId: getClientId(),
            poll,
          });
        } catch (error) {
          if (!current()) return;
          setLookupResult(null);
          setLookupState("error");
          setLookupError(errorText(error));
          return;
        }
        if (!current()) return;
        setLookupResult(answer);
        if (answer.status !== "pending") {
          setLookupState("ready");
          return;
        }
        setLookupState("pending");
        // Only checked after a pending answer: the last request may be answered past 90 s.
        if (Date.now() >= deadline) return;
        poll = true;
        await wait(POLL_DELAY_MS);
      }
    })();
  }, []);

  const copySerial = useCallback(() => {
    if (!selectedController) return;
    let written: Promise<void>;
    try {
      written = navigator.clipboard.writeText(selectedController.serial);
    } catch {
      return;
    }
    // A failed write is silent: the button simply keeps its label.
    written.then(
      () => {
        setCopied(true);
        setTimeout(() => setCopied(false), COPIED_MS);
      },
      () => {},
    );
  }, [selectedController]);

  // Runs still in flight when the frame goes away must not write into it. Declared before
  // the lookup effect so that a remount (development's double mount) starts a fresh run.
  useEffect(() => endRun, [endRun]);

  // In the commit of the first render, before its paint: the scan is a native device query
  // that the window would otherwise start only after painting.
  useLayoutEffect(() => {
    rescanControllers(true);
    const timer = setInterval(() => rescanControllers(false), RESCAN_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [rescanControllers]);

  useEffect(() => {
    if (selectedController && selectedController.serial !== runSerial.current) {
      startLookupRun(selectedController.serial);
    }
  }, [selectedController, startLookupRun]);

  return {
    connectionState,
    controllers,
    selectedController,
    scanError,
    lookupState,
    lookupResult,
    lookupError,
    copied,
    rescanControllers,
    selectSerial: setSelectedSerial,
    startLookupRun,
    copySerial,
  };
}
