// The head activity, and the avatar's surprise at a new notification.
import { act } from "react";
import { beforeAll, describe, expect, it } from "vitest";
import { useTestRoot } from "../../support/reactRoot";
import { renderHook } from "../../support/renderHook";

const page = useTestRoot({ freshPage: true });
beforeAll(() => import("../../../src/island/useHeadActivity"));

describe("head activity", () => {
  it.each([
    ["notification", true, "surprised"],
    ["notification", false, "idle"],
    ["volume", true, "idle"],
  ] as const)("a %s at the head with the avatar on %s leaves the avatar %s", async (kind, avatarOn, mood) => {
    const root = page.root();
    const { useHeadActivity } = await import("../../../src/island/useHeadActivity");
    const { activityQueue } = await import("../../../src/island/activities");
    const { avatarMood } = await import("../../../src/avatar");
    const hook = await renderHook(root, (on: boolean) => useHeadActivity(on), avatarOn);
    expect(hook.current()).toBeNull();
    await act(async () => activityQueue.push({ id: "n1", kind, priority: 1, ttl: 0, data: {} }));
    expect(hook.current()?.id).toBe("n1");
    expect(avatarMood.get()).toBe(mood);
  });
});
