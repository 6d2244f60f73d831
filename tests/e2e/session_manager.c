// SPDX-License-Identifier: MIT
// A session manager for the e2e cases, just enough of XSMP (libSM) to end a session: it
// listens on a local ICE socket, prints "SESSION_MANAGER=<address>" and then one line per
// event, registers every client, and on a line "shutdown" on its standard input asks each
// client to save itself for a shutdown (SmSaveBoth, no interaction), and on a line "die"
// sends each Die, as a desktop's logout does once its clients have saved. Host-based access only:
// the socket is local to the case.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// One poll loop in main drives everything: standard input, the listening socket and the live ICE
// connections. A new connection finishes its ICE handshake and takes a slot in iceConns; when its
// client then opens XSMP, libSM calls newClient, which fills the same slot of clients and installs
// the callbacks. These run inside IceProcessMessages on the one thread, so the two arrays need no
// lock. A slot is emptied by closeConnection or, after an I/O error, by main.
#define MAX_CLIENTS 8

static SmsConn clients[MAX_CLIENTS];
// Slots are filled in order and not reused: a closed connection leaves NULL behind and iceCount
// stays as it is, so the limit of 8 counts the connections of a whole run, not those open at one
// time.
static IceConn iceConns[MAX_CLIENTS];
static int iceCount; // clients[i] speaks XSMP over iceConns[i]

// Flushed line by line, since a stdout that is a pipe is block-buffered and its reader would wait
// for the event.
static void say(const char* text) {
    printf("%s\n", text);
    fflush(stdout);
}

// previousId is the callback's to free, and NULL for a client that presents none. It is not taken
// up again: each registration gets a new ID. The literal serves when SmsGenerateClientID returns
// NULL, and free(id) then does nothing.
static Status registerClient(SmsConn conn, SmPointer data, char* previousId) {
    (void)data;
    free(previousId);
    char* id = SmsGenerateClientID(conn);
    SmsRegisterClientReply(conn, id ? id : (char*)"zj-client");
    free(id);
    say("registered");
    return 1;
}

// Permission is given at once, with no queue for clients that ask at the same time.
static void interactRequest(SmsConn conn, SmPointer data, int dialogType) {
    (void)data, (void)dialogType;
    SmsInteract(conn);
}

static void interactDone(SmsConn conn, SmPointer data, Bool cancelShutdown) {
    (void)conn, (void)data;
    say(cancelShutdown ? "interact-done cancel" : "interact-done");
}

// A client's own request for a save is dropped: saves start only from the "shutdown" line that
// main reads.
static void saveYourselfRequest(SmsConn conn, SmPointer data, int saveType, Bool shutdown,
                                int interactStyle, Bool fast, Bool global) {
    (void)conn, (void)data, (void)saveType, (void)shutdown, (void)interactStyle, (void)fast,
        (void)global;
}

// Phase 2 is granted without waiting for the other clients to finish phase 1.
static void saveYourselfPhase2Request(SmsConn conn, SmPointer data) {
    (void)data;
    SmsSaveYourselfPhase2(conn);
}

// Only reports the result; Die is not sent from here but waits for the "die" line.
static void saveYourselfDone(SmsConn conn, SmPointer data, Bool success) {
    (void)conn, (void)data;
    say(success ? "save-done" : "save-done failed");
}

static void closeConnection(SmsConn conn, SmPointer data, int count, char** reasons) {
    (void)data;
    SmFreeReasons(count, reasons);
    for (int i = 0; i < iceCount; ++i) {
        if (clients[i] == conn) {
            IceConn ice = iceConns[i];
            // The XSMP side goes first, while the ICE connection under it still exists. With
            // shutdown negotiation off, IceCloseConnection does not first ask the client whether
            // it agrees to close.
            SmsCleanUp(conn);
            IceSetShutdownNegotiation(ice, False);
            IceCloseConnection(ice);
            clients[i] = NULL;
            iceConns[i] = NULL;
        }
    }
    say("closed");
}

// The callback owns the array and each property in it, hence both frees. Nothing is kept, so
// getProperties answers with an empty list.
static void setProperties(SmsConn conn, SmPointer data, int count, SmProp** props) {
    (void)conn, (void)data;
    for (int i = 0; i < count; ++i)
        SmFreeProperty(props[i]);
    free(props);
}

static void deleteProperties(SmsConn conn, SmPointer data, int count, char** names) {
    (void)conn, (void)data;
    for (int i = 0; i < count; ++i)
        free(names[i]);
    free(names);
}

static void getProperties(SmsConn conn, SmPointer data) {
    (void)data;
    SmsReturnProperties(conn, 0, NULL);
}

static Status newClient(SmsConn conn, SmPointer managerData, unsigned long* mask, SmsCallbacks* cb,
                        char** failureReason) {
    (void)managerData, (void)failureReason;
    // The lookup finds the slot because main stores an accepted connection before it processes the
    // message that opens XSMP on it.
    for (int i = 0; i < iceCount; ++i) {
        if (iceConns[i] == SmsGetIceConnection(conn))
            clients[i] = conn;
    }
    // libSM takes over only the callbacks whose bit is set in the mask, so a callback added here
    // needs its bit below.
    memset(cb, 0, sizeof *cb);
    cb->register_client.callback = registerClient;
    cb->interact_request.callback = interactRequest;
    cb->interact_done.callback = interactDone;
    cb->save_yourself_request.callback = saveYourselfRequest;
    cb->save_yourself_phase2_request.callback = saveYourselfPhase2Request;
    cb->save_yourself_done.callback = saveYourselfDone;
    cb->close_connection.callback = closeConnection;
    cb->set_properties.callback = setProperties;
    cb->delete_properties.callback = deleteProperties;
    cb->get_properties.callback = getProperties;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
            SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask |
            SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
    return 1;
}

static Bool anyHost(char* hostName) {
    (void)hostName; // libICE frees it
    return True;
}

// libICE's default handler exits the program; returning instead lets IceProcessMessages report the
// error to main.
static void ignoreIoError(IceConn ice) {
    (void)ice; // a client that went away; its connection is closed where it is read
}

int main(void) {
    char error[256];
    IceSetIOErrorHandler(ignoreIoError);
    if (!SmsInitialize("zoraki-j-tests", "1", newClient, NULL, anyHost, sizeof error, error)) {
        fprintf(stderr, "SmsInitialize: %s\n", error);
        return 1;
    }
    int listenCount = 0;
    IceListenObj* listenObjs = NULL;
    if (!IceListenForConnections(&listenCount, &listenObjs, sizeof error, error)) {
        fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 1;
    }
    // The local socket only (no TCP).
    int local = -1;
    // Each listening object gets the host check, but only the first whose address starts with
    // "local/" is polled.
    for (int i = 0; i < listenCount; ++i) {
        IceSetHostBasedAuthProc(listenObjs[i], anyHost);
        char* id = IceGetListenConnectionString(listenObjs[i]);
        if (local < 0 && strncmp(id, "local/", 6) == 0)
            local = i;
        free(id);
    }
    if (local < 0) {
        fprintf(stderr, "no local ICE socket\n");
        return 1;
    }
    char* address = IceGetListenConnectionString(listenObjs[local]);
    printf("SESSION_MANAGER=%s\n", address);
    fflush(stdout);
    free(address);

    for (;;) {
        struct pollfd fds[2 + MAX_CLIENTS];
        int n = 0;
        fds[n++] = (struct pollfd){.fd = 0, .events = POLLIN};
        fds[n++] = (struct pollfd){.fd = IceGetListenConnectionNumber(listenObjs[local]),
                                   .events = POLLIN};
        for (int i = 0; i < iceCount; ++i) {
            if (iceConns[i])
                fds[n++] =
                    (struct pollfd){.fd = IceConnectionNumber(iceConns[i]), .events = POLLIN};
        }
        if (poll(fds, n, -1) < 0)
            return 1;
        if (fds[0].revents) {
            char line[64];
            // End of input ends the program with 0, so closing the pipe is enough to stop it.
            if (!fgets(line, sizeof line, stdin))
                return 0;
            if (strncmp(line, "shutdown", 8) == 0) {
                for (int i = 0; i < iceCount; ++i) {
                    // NULL marks a closed connection, or one whose client has not opened XSMP yet.
                    if (clients[i])
                        SmsSaveYourself(clients[i], SmSaveBoth, True, SmInteractStyleNone, False);
                }
                say("save-yourself sent");
            } else if (strncmp(line, "die", 3) == 0) {
                for (int i = 0; i < iceCount; ++i) {
                    if (clients[i])
                        SmsDie(clients[i]);
                }
                say("die sent");
            }
        }
        if (fds[1].revents) {
            IceAcceptStatus status;
            IceConn ice = IceAcceptConnection(listenObjs[local], &status);
            // A connection beyond the table is accepted and then closed; left waiting, it would
            // make poll return at once in every round.
            if (ice && status == IceAcceptSuccess && iceCount == MAX_CLIENTS) {
                IceCloseConnection(ice);
            } else if (ice && status == IceAcceptSuccess) {
                IceConnectStatus connect;
                while ((connect = IceConnectionStatus(ice)) == IceConnectPending)
                    IceProcessMessages(ice, NULL, NULL);
                if (connect == IceConnectAccepted) {
                    iceConns[iceCount++] = ice;
                } else {
                    IceCloseConnection(ice);
                }
            }
        }
        // n dates from before the accept above, so a connection added there is first polled in the
        // next round.
        for (int k = 2; k < n; ++k) {
            if (!fds[k].revents)
                continue;
            // Closed slots are left out of fds, so positions do not match: with slot 0 closed and
            // slot 1 live, fds[2] belongs to slot 1. The descriptor finds the slot.
            for (int i = 0; i < iceCount; ++i) {
                if (iceConns[i] && IceConnectionNumber(iceConns[i]) == fds[k].fd) {
                    if (IceProcessMessages(iceConns[i], NULL, NULL) == IceProcessMessagesIOError) {
                        if (clients[i])
                            SmsCleanUp(clients[i]);
                        IceSetShutdownNegotiation(iceConns[i], False);
                        IceCloseConnection(iceConns[i]);
                        clients[i] = NULL;
                        iceConns[i] = NULL;
                        say("closed");
                    }
                    break;
                }
            }
        }
    }
}
