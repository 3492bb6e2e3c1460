import { useEffect } from "react";
import { startTaskReminders } from "./reminders";

/** Runs the reminder poller for as long as it is mounted (the page's life). */
export function TaskReminders() {
  useEffect(() => startTaskReminders(), []);
  return null;
}
