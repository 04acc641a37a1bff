// Prints a port that is free on 127.0.0.1 at this moment, then exits.
const announce = require("./announce");
const server = require("net").createServer();
server.listen(0, "127.0.0.1", () => {
  const port = server.address().port;
  server.close(() => announce(port));
});
