/*
 * Runs a child to completion: it is started, then waited on for its outcome.
 */
#include "kernel/process.h"

namespace venno {

Result<ProcessOutcome> run_process(ProcessOptions options) {
    auto child = VENNO_TRY(ChildProcess::start(std::move(options)));
    return child->wait();
}

}  // namespace venno
