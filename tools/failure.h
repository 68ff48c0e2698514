// How a command line fails: every layer of the interpreter throws a failure,
// and run_session (cli.cpp) turns it into the line's one error line. A
// command that throws has printed nothing of its own result.
#ifndef PBK_QUEUE_FAILURE_H
#define PBK_QUEUE_FAILURE_H

#include <string>

namespace pbk_cli {

// A line that failed; the message becomes the error line's tail.
struct failure {
  std::string message;
};

}  // namespace pbk_cli

#endif
