#!/usr/bin/env python3
"""Smoke checks of cvn-sandbox over loopback: every route answers in its envelope form, and
the faults look on the wire as documented in sandbox/README.md.

    python3 sandbox/smoke.py build/cvn-sandbox
"""
import hashlib
import http.client
import json
import signal
import subprocess
import sys
import time
import urllib.error
import urllib.parse
import urllib.request

KEY = "sandbox-key"
RATE_LIMIT = "You have exceeded the number of requests per second for this key"
passed = 0
failed = 0


def check(name, condition, detail=""):
    global passed, failed
    if condition:
        passed += 1
    else:
        failed += 1
        print(f"FAIL {name} {detail}")


class Sandbox:
    def __init__(self, binary, *args):
        self.proc = subprocess.Popen([binary, "--port", "0", *args], stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
        self.url = self.proc.stdout.readline().strip()

    def get(self, path, params=None, key=True, timeout=10):
        query = list((params or {}).items()) + ([("apikey", KEY)] if key else [])
        url = self.url + path + ("?" + urllib.parse.urlencode(query) if query else "")
        try:
            with urllib.request.urlopen(url, timeout=timeout) as r:
                return r.status, r.read().decode()
        except urllib.error.HTTPError as e:
            return e.code, e.read().decode()

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        return self.proc.wait(timeout=10)


def envelope(body):
    try:
        doc = json.loads(body)
    except ValueError:
        return None
    return doc if isinstance(doc, dict) and "msg" in doc and "status" in doc else None


def expect(sb, name, path, params, status, ok, shape=None):
    code, body = sb.get(path, params)
    env = envelope(body)
    check(name, code == status and env is not None and env["status"] == ok,
          f"-> {code} {body[:160]}")
    if env is None or not ok:
        return env
    ret = env.get("return")
    if shape == "data":
        check(name + " return.data", isinstance(ret, dict) and isinstance(ret.get("data"), list))
    elif shape == "list":
        check(name + " return list", isinstance(ret, list))
    elif shape == "object":
        check(name + " return object", isinstance(ret, dict))
    return env


def routes(sb):
    a, c = "/Admin/1.0/", "/1.1/"
    cases = [
        ("client", a + "account/client/get.json", {"client_id": "100231"}, 200, True, "object"),
        ("client unknown", a + "account/client/get.json", {"client_id": "1"}, 404, False, None),
        ("clients", a + "account/client/list_clients.json", {"filters[name]": "acme", "filters[closed]": "0"}, 200, True, "data"),
        ("contacts", a + "account/contact/list_client_contacts.json", {"client": "100231"}, 200, True, "data"),
        ("contact", a + "account/contact/get_contact.json", {"contact_id": "60001"}, 200, True, "object"),
        ("server", a + "server/get_server.json", {"server": "web1.acme.co.nz"}, 200, True, "object"),
        ("server unknown", a + "server/get_server.json", {"server": "nope"}, 404, False, None),
        ("volume groups", a + "server/list_volume_groups.json", {"server_name": "hv01.akl.corvane.net"}, 200, True, "list"),
        ("tags", a + "tag/find_tags.json", {"entity_id": "100231", "entity_table_name": "clients"}, 200, True, "list"),
        ("zones", a + "dns/list_zones.json", {"filters[name]": "acme.co.nz"}, 200, True, "data"),
        ("registry domains", a + "domain/list_domains.json", {"filters[domain]": "acme"}, 200, True, "data"),
        ("ip get_info", a + "ip/get_info.json", {"ip_addr": "203.0.113.10"}, 200, True, "object"),
        ("ip get_info unknown", a + "ip/get_info.json", {"ip_addr": "8.8.8.8"}, 404, False, None),
        ("ip info", a + "ip/info.json", {"ip_addr": "203.0.113.10"}, 200, True, "object"),
        ("ip add note", a + "ip/add_note.json", {"ip_addr": "203.0.113.72", "note": "smoke"}, 200, True, "object"),
        ("network", a + "ip/get_network.json", {"network_addr": "203.0.113.0", "prefix": "24"}, 200, True, "list"),
        ("network unknown", a + "ip/get_network.json", {"network_addr": "10.9.9.0", "prefix": "24"}, 404, False, None),
        ("vlan", a + "ip/get_vlan.json", {"vlan_id": "AKL-PUB-1"}, 200, True, "object"),
        ("vlan unknown", a + "ip/get_vlan.json", {"vlan_id": "4095"}, 404, False, None),
        ("vlans", a + "ip/list_vlans.json", {}, 200, True, "data"),
        ("stacks admin", a + "cloud/stack/list_all.json", {"client_id": "0", "filters[server_name]": "cldcon1.acme.co.nz"}, 200, True, "data"),
        ("key info", c + "api/get_info.json", {"client_id": ""}, 200, True, "object"),
        ("stacks", c + "cloud/stack/list_all.json", {"client_id": "100245", "filters[server_name]": ""}, 200, True, "data"),
        ("dns domains", c + "dns/list_domains.json", {"client_id": "100231"}, 200, True, "data"),
        ("dns records", c + "dns/list_records.json", {"client_id": "100231", "domain": "acme.co.nz"}, 200, True, "list"),
        ("dns records refused", c + "dns/list_records.json", {"client_id": "100245", "domain": "acme.co.nz"}, 404, False, None),
        ("templates", c + "dns/domain_templates/list_templates.json", {"client_id": "100231"}, 200, True, "list"),
        ("srs domains", c + "srs/list_domains.json", {"client_id": "100231", "filters[sort_by]": "domain", "filters[sort_dir]": "asc"}, 200, True, "data"),
        ("whois", c + "srs/whois.json", {"client_id": "", "domain": "acme.co.nz"}, 200, True, "object"),
        ("whois invalid", c + "srs/whois.json", {"client_id": "", "domain": "x"}, 400, False, None),
        ("unknown method", c + "nothing/here.json", {}, 404, False, None),
    ]
    for name, path, params, status, ok, shape in cases:
        expect(sb, name, path, params, status, ok, shape)
    code, body = sb.get(a + "ip/list_vlans.json", key=False)
    check("missing key", code == 401 and envelope(body)["status"] is False)
    code, body = sb.get(a + "ip/list_vlans.json", {"apikey": "wrong"}, key=False)
    check("wrong key", code == 401 and "invalid API key" in body)

    code, body = sb.get(a + "server/list_servers.json", {"filters[page_number]": "1", "filters[page_size]": "10"})
    ret = json.loads(body)["return"]
    check("server list paging", ret["current_page"] == 1 and ret["total_pages"] == 4 and len(ret["data"]) == 10,
          str({k: v for k, v in ret.items() if k != "data"}))

    code, body = sb.get("/version/2.9/1700000000/host/check.json", key=False)
    check("version check", code == 200 and json.loads(body) == {"version": "2.9"})
    code, _ = sb.get("/2.9/linux/console", key=False)
    check("download", code == 200)
    code, _ = sb.get("/1.0/linux/console", key=False)
    check("download other version", code == 404)
    _, image = sb.get("/2.9/linux/console", key=False)
    code, body = sb.get("/2.9/linux/console.sha256", key=False)
    check("download checksum", code == 200 and body.split()[0] == hashlib.sha256(image.encode()).hexdigest(), body)
    code, _ = sb.get("/1.0/linux/console.sha256", key=False)
    check("checksum of other version", code == 404)


def jobs(sb):
    env = expect(sb, "reboot", "/1.1/server/change_state.json",
                 {"client_id": "100231", "name": "web1.acme.co.nz", "state": "reboot"}, 200, True, "object")
    job = env["return"]["job_id"]
    seen = []
    for _ in range(4):
        _, body = sb.get("/1.1/job/get.json", {"job_id": job, "type": "daemon"})
        ret = json.loads(body)["return"]
        seen.append((ret["state"], len(ret["logs"])))
    check("job steps", seen == [("Pending", 0), ("Running", 3), ("Completed", 4), ("Completed", 4)], str(seen))
    env = expect(sb, "rescue on", "/1.1/server/change_state.json",
                 {"client_id": "100231", "name": "web1.acme.co.nz", "state": "rescue_on"}, 200, True, "object")
    check("rescue password", len(env["return"].get("password", "")) == 12)
    expect(sb, "locked", "/1.1/server/change_state.json",
           {"client_id": "100245", "name": "shop.kiwicoffee.co.nz", "state": "reboot"}, 409, False)
    expect(sb, "unknown job", "/1.1/job/get.json", {"job_id": "1", "type": "daemon"}, 404, False)


def faults(binary):
    sb = Sandbox(binary, "--rate-limit", "2", "--fail-path", "server/get_server.json=503",
                 "--malformed-path", "/Admin/1.0/ip/list_vlans.json", "--hang-path", "tag/find_tags.json",
                 "--stall-body-path", "account/client/get.json", "--fail-page", "2", "--fail-page", "3=500", "--servers", "1001")
    try:
        for i in range(2):
            code, body = sb.get("/1.1/api/get_info.json", {"client_id": ""})
            check(f"rate limited {i}", code == 429 and RATE_LIMIT in body)
        code, _ = sb.get("/1.1/api/get_info.json", {"client_id": ""})
        check("after rate limit", code == 200)
        code, body = sb.get("/Admin/1.0/server/get_server.json", {"server": "web1.acme.co.nz"})
        check("fail path", code == 503 and envelope(body)["status"] is False)
        code, body = sb.get("/Admin/1.0/ip/list_vlans.json")
        check("malformed", code == 200 and envelope(body) is None)
        code, body = sb.get("/Admin/1.0/server/list_servers.json", {"filters[page_number]": "1", "filters[page_size]": "250"})
        ret = json.loads(body)["return"]
        check("generated list", ret["total_items"] == 1001 and ret["total_pages"] == 5 and ret["data"][0]["name"] == "vps-000001")
        try:
            sb.get("/Admin/1.0/server/list_servers.json", {"filters[page_number]": "2", "filters[page_size]": "250"})
            check("dropped page", False, "page 2 answered in full")
        except (http.client.IncompleteRead, ConnectionError, urllib.error.URLError):
            check("dropped page", True)
        code, _ = sb.get("/Admin/1.0/server/list_servers.json", {"filters[page_number]": "3", "filters[page_size]": "250"})
        check("failed page status", code == 500)
        try:
            sb.get("/Admin/1.0/tag/find_tags.json", {"entity_id": "1", "entity_table_name": "clients"}, timeout=0.5)
            check("hang", False, "answered")
        except (TimeoutError, urllib.error.URLError):
            check("hang", True)
        # Status and headers at once, then the body a byte at a time, never all of it.
        conn = http.client.HTTPConnection(urllib.parse.urlparse(sb.url).netloc, timeout=2)
        try:
            conn.request("GET", "/Admin/1.0/account/client/get.json?" +
                         urllib.parse.urlencode({"client_id": "100245", "apikey": KEY}))
            r = conn.getresponse()
            length = int(r.getheader("Content-Length", "0"))
            check("stalled body headers", r.status == 200 and length > 2, r.status)
            check("stalled body first byte", r.read(1) == b"{")
            # Bytes keep coming, slowly: within 1.5 s a few, never the whole body.
            got = 1
            deadline = time.monotonic() + 1.5
            try:
                while time.monotonic() < deadline and r.read(1):
                    got += 1
            except (TimeoutError, OSError):
                pass
            check("stalled body", 1 < got < length and got <= 5, f"{got} of {length} bytes")
        finally:
            conn.close()
    finally:
        start = time.monotonic()
        check("clean shutdown", sb.stop() == 0 and time.monotonic() - start < 5)


def every_path_faults(binary):
    """"*" names every API path; a spared path meets no fault; truncated and huge replies."""
    sb = Sandbox(binary, "--fail-path", "*=500", "--spare-path", "api/get_info.json")
    try:
        for path in ("/Admin/1.0/ip/list_vlans.json", "/1.1/dns/list_domains.json"):
            code, body = sb.get(path)
            check("every path " + path, code == 500 and envelope(body)["status"] is False, code)
        code, _ = sb.get("/1.1/api/get_info.json", {"client_id": ""})
        check("spared path", code == 200, code)
        code, _ = sb.get("/version/2.0/1700000000/host/check.json", key=False)
        check("version endpoint is no API path", code == 200, code)
    finally:
        check("shutdown after every path", sb.stop() == 0)
    sb = Sandbox(binary, "--rate-limit", "1000000000", "--spare-path", "/1.1/api/get_info.json")
    try:
        code, _ = sb.get("/1.1/api/get_info.json", {"client_id": ""})
        check("spared from the rate limit", code == 200, code)
        code, body = sb.get("/1.1/dns/list_domains.json", {"client_id": ""})
        check("rate limited where not spared", code == 429 and RATE_LIMIT in body, code)
    finally:
        check("shutdown after the rate limit", sb.stop() == 0)
    sb = Sandbox(binary, "--truncated-path", "ip/list_vlans.json", "--huge-path",
                 "dns/list_zones.json", "--huge-chunked-path", "tag/find_tags.json")
    netloc = urllib.parse.urlparse(sb.url).netloc
    try:
        conn = http.client.HTTPConnection(netloc, timeout=5)
        conn.request("GET", "/Admin/1.0/ip/list_vlans.json?apikey=" + KEY)
        r = conn.getresponse()
        length = int(r.getheader("Content-Length", "0"))
        try:
            got = len(r.read())
        except http.client.IncompleteRead as e:
            got = len(e.partial)
        check("truncated", r.status == 200 and 0 < got < length, f"{got} of {length}")
        conn.close()
        cap = 64 << 20
        conn = http.client.HTTPConnection(netloc, timeout=5)
        conn.request("GET", "/Admin/1.0/dns/list_zones.json?apikey=" + KEY)
        r = conn.getresponse()
        length = int(r.getheader("Content-Length", "0"))
        check("huge declared", r.status == 200 and length > cap, length)
        check("huge body starts as an envelope", r.read(16) == b'{"msg":"Success"')
        conn.close()
        conn = http.client.HTTPConnection(netloc, timeout=10)
        conn.request("GET", "/Admin/1.0/tag/find_tags.json?apikey=" + KEY)
        r = conn.getresponse()
        chunked = r.getheader("Transfer-Encoding", "") == "chunked"
        got = 0
        while got <= cap:
            piece = r.read(1 << 20)
            if not piece:
                break
            got += len(piece)
        check("huge chunked", r.status == 200 and chunked and got > cap, f"{got} bytes")
        conn.close()
    finally:
        check("shutdown after huge replies", sb.stop() == 0)


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/cvn-sandbox"
    sb = Sandbox(binary)
    try:
        routes(sb)
        jobs(sb)
    finally:
        check("shutdown", sb.stop() == 0)
    faults(binary)
    every_path_faults(binary)
    sb = Sandbox(binary, "--published-version", "3.0", "--wrong-checksum")
    try:
        _, image = sb.get("/3.0/linux/console", key=False)
        code, body = sb.get("/3.0/linux/console.sha256", key=False)
        check("wrong checksum", code == 200 and len(body.split()[0]) == 64 and
              body.split()[0] != hashlib.sha256(image.encode()).hexdigest(), body)
    finally:
        check("shutdown after wrong checksum", sb.stop() == 0)
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
