// The island's window shows only what the page draws, and never a frame it
// drew before, on desktops without a compositor (where a window cannot be
// translucent at all): whether the web view composites on the GPU or paints
// in software. What is checked: transparency.mjs.
import { describeDesktop } from "./transparency.mjs";

describeDesktop({ name: "software compositing, without a compositor", compositing: "software", compositor: false });
describeDesktop({ name: "GPU compositing, without a compositor", compositing: "gpu", compositor: false });
