#pragma once
// libcurl's functions open the library at the first call of any of them
// (curl_library.cpp).

namespace venno {

// Opens libcurl now on the blocking-job pool, so that the first call (the
// page's first navigation asks the URL parser) finds it open instead of
// waiting for it on the main thread.
void open_curl_early();

}  // namespace venno
