// A ZIP job that is sure to be in the middle of an entry for a long while.
import { truncateSync, writeFileSync } from "node:fs";
import { join } from "node:path";

// Starts packing hueco.bin, two gigabytes held as a hole on disk, made in
// `folder`, at the top level, and answers the first progress report: deflating
// the archive's only entry takes many seconds more.
export async function zipLargeFile(island, folder) {
  const input = join(folder, "hueco.bin");
  writeFileSync(input, "");
  truncateSync(input, 2 * 1024 ** 3);
  return island.run(
    `const host = window.__VENNO_HOST__;
    const reported = new Promise((resolve) => host.listen("compress://progress", resolve));
    host.invoke("compress_zip", { paths: [args[0]], level: 9 }).catch(() => {});
    return await reported;`,
    input,
  );
}
