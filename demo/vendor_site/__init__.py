"""The demo vendor site: a parking system's pages, an exit camera and an HTTPS probe site on loopback."""
