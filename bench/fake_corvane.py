#!/usr/bin/env python3
"""Minimal loopback stand-in for the provider's API, enough for `SCRIPT=1 cvn-console server NAME ip`:
the start-up key request (customer `api/get_info.json`) and the admin `server/get_server.json`.
Every other path is answered with the API's not-found envelope. It is built like the stand-in
the one-request benchmark times the yardstick against (ThreadingHTTPServer, HTTP/1.1,
Content-Length), so that the two round trips cost the same on the server's side.

Usage: fake_corvane.py [PORT]; prints its URL on its first line."""
import json, sys
from http.server import ThreadingHTTPServer, BaseHTTPRequestHandler
from urllib.parse import urlparse, parse_qs


class BigBacklogServer(ThreadingHTTPServer):
    request_queue_size = 128
    daemon_threads = True


SERVER = {
    "id": "20417", "name": "web1.acme.co.nz", "label": "Web 1", "client_id": 432432,
    "client_name": "Acme Ltd", "vlan_id": "12", "vlan_label": "Public AKL", "type": "VPS",
    "ram": "8192", "core": "{\"floating\":\"4\"}", "cores": "4", "drbd": "1", "distro": "debian-12",
    "rescue": "0", "managed": "1", "managed_name": "Managed Linux", "state": "On",
    "notes": "Customer web tier", "parent_name": "hv01.akl.corvane.net", "primary_ip": "192.0.2.10",
    "product": {"product_id": "501", "group_id": "40", "code": "VPS-8", "type": "vps",
                "name": "VPS 8GB", "attributes": {"tags": ["ssd", "backup"]}},
    "ips": [{"id": "700", "ip_addr": "192.0.2.10", "network": "192.0.2.0",
             "broadcast": "192.0.2.255", "netmask": "255.255.255.0", "gateway": "192.0.2.1",
             "ip_type": "1", "addr_family": 4, "prefix": "24", "primary": True,
             "rdns": "web1.acme.co.nz"}],
    "partitions": [{"id": "90", "name": "root", "device": "xvda", "mountpoint": "/",
                    "size": "51200", "fstype": "ext4", "drbd": "0", "type": "disk"}],
    "tags": ["web", "production"], "attributes": ["monitored"], "live_upgrade": True,
    "hypervisor": "xen", "locked": "0", "datacenter": "AKL1", "cabinet": "C12", "rack_unit": "21",
    "created": "2021-03-04 10:11:12",
}

KEY_INFO = {"client_id": "432432", "contact_id": "80001",
            "modules": ["Admin", "Cloud", "DNS", "Job", "Server", "SRS"]}


def success(value):
    return 200, {"msg": "Success", "status": True, "return": value}


class H(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *a): pass
    def do_GET(self):
        u = urlparse(self.path); q = parse_qs(u.query)
        if u.path == "/1.1/api/get_info.json":
            status, body = success(KEY_INFO)
        elif u.path == "/Admin/1.0/server/get_server.json":
            if q.get("server", [""])[0] == SERVER["name"]:
                status, body = success(SERVER)
            else:
                status, body = 404, {"msg": "Server Not Found", "status": False}
        else:
            method = u.path.rsplit("/", 1)[-1]
            status, body = 404, {"msg": "Unknown API method: " + method, "status": False}
        data = json.dumps(body).encode()
        self.send_response(status); self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data))); self.end_headers(); self.wfile.write(data)


if __name__ == "__main__":
    srv = BigBacklogServer(("127.0.0.1", int(sys.argv[1]) if len(sys.argv) > 1 else 0), H)
    print("http://127.0.0.1:%d" % srv.server_address[1], flush=True)
    srv.serve_forever()
