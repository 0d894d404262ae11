#!/usr/bin/python3
"""A small SMTP server for the mail tests.

Listens on a free port of --host and prints "PORT <n>" once it accepts connections. Every accepted message
is saved in --out as <n>.eml (the bytes as received) and <n>.json (envelope, headers with decoded values,
and each leaf part with its type, file name and base64 payload).

Modes: --auth USER:PASSWORD (sign-in required), --starttls CERT KEY (STARTTLS offered and required),
--tls CERT KEY (TLS from the first byte), --reject ADDRESS (550 for that recipient), --silent (accepts
connections and never answers).
"""

import argparse
import asyncio
import base64
import email
import email.header
import email.policy
import json
import os
import logging
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult


class Sink:
    def __init__(self, out, reject):
        self.out = out
        self.reject = reject
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.reject and address.lower() == self.reject.lower():
            return "550 5.1.1 Mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        raw = envelope.original_content or envelope.content
        base = os.path.join(self.out, str(self.count))
        with open(base + ".eml.part", "wb") as f:
            f.write(raw)
        message = email.message_from_bytes(raw, policy=email.policy.compat32)
        headers = []
        for name, value in message.items():
            decoded = "".join(
                part.decode(charset or "ascii") if isinstance(part, bytes) else part
                for part, charset in email.header.decode_header(value))
            headers.append([name, value, decoded])
        parts = []
        for part in message.walk():
            if part.is_multipart():
                parts.append({"content_type": part.get_content_type(), "multipart": True})
                continue
            payload = part.get_payload(decode=True) or b""
            parts.append({
                "content_type": part.get_content_type(),
                "charset": part.get_content_charset(),
                "encoding": part.get("Content-Transfer-Encoding", ""),
                "filename": part.get_filename(),
                "payload_base64": base64.b64encode(payload).decode("ascii"),
            })
        parsed = {"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos, "headers": headers,
                  "parts": parts}
        with open(base + ".json", "w", encoding="utf-8") as f:
            json.dump(parsed, f, ensure_ascii=False)
        # The raw file appears last: a reader waiting for it finds the parsed one as well.
        os.replace(base + ".eml.part", base + ".eml")
        return "250 Message accepted"


def context_from(cert, key):
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    return context


async def main():
    # The plain-text sign-in of the local tests is intended; keep the test output clean.
    warnings.filterwarnings("ignore")
    logging.disable(logging.WARNING)
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--out", required=True)
    parser.add_argument("--auth")
    parser.add_argument("--starttls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--reject")
    parser.add_argument("--silent", action="store_true")
    args = parser.parse_args()
    loop = asyncio.get_running_loop()

    if args.silent:
        async def say_nothing(reader, writer):
            await reader.read()
            writer.close()
        server = await asyncio.start_server(say_nothing, args.host, 0)
    else:
        sink = Sink(args.out, args.reject)
        options = {}
        if args.auth:
            user, password = args.auth.split(":", 1)

            def authenticate(server, session, envelope, mechanism, data):
                ok = data.login.decode() == user and data.password.decode() == password
                return AuthResult(success=ok, handled=False)
            options.update(authenticator=authenticate, auth_required=True,
                           auth_require_tls=bool(args.starttls))
        if args.starttls:
            options.update(tls_context=context_from(*args.starttls), require_starttls=True)
        implicit = context_from(*args.tls) if args.tls else None
        server = await loop.create_server(lambda: SMTP(sink, hostname="sink.test", **options), args.host, 0,
                                          ssl=implicit)
    port = server.sockets[0].getsockname()[1]
    print("PORT %d" % port, flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
