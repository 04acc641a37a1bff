// Prints a port that is free on 127.0.0.1 at this moment, then exits.
const server = require("net").createServer();
server.listen(0, "127.0.0.1", () => {
  console.log(server.address().port);
  server.close();
});
