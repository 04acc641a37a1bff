// How a helper server tells the test its port: on its first line of standard output, and in the
// file PORT_FILE names when set. With STOP_FILE set it ends once that file exists (or after ten
// minutes): a test under Wine can neither signal a Unix child nor hand it a pipe.
const fs = require("fs");

module.exports = function announce(port) {
  console.log(port);
  if (process.env.PORT_FILE) {
    fs.writeFileSync(process.env.PORT_FILE + ".tmp", String(port));
    fs.renameSync(process.env.PORT_FILE + ".tmp", process.env.PORT_FILE);
  }
  if (process.env.STOP_FILE) {
    const started = Date.now();
    setInterval(() => {
      if (fs.existsSync(process.env.STOP_FILE) || Date.now() - started > 600000) process.exit(0);
    }, 100);
  }
};
