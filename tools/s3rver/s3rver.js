#!/usr/bin/env node
// Runs the S3-compatible test server with the command-line options of the
// package's own CLI (which the package does not ship as a program). Once it
// listens it prints "S3rver listening on <address>:<port>".
require('@20minutes/s3rver/lib/cli')
  .parseAsync(process.argv)
  .catch((err) => {
    console.error(err.message || err)
    process.exit(1)
  })
