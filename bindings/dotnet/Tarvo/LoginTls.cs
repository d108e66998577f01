using System;
using System.Collections.Generic;

namespace Tarvo
{
    /// <summary>
    /// TLS for a login (<see cref="TarvoClient.Login"/>): the gateway session over TLS, the
    /// balance server and the web services over HTTPS. Certificates are always verified, against
    /// the CAs of <see cref="CaFile"/>, else the system's trust store; there is no fall-back to plain.
    /// </summary>
    public sealed class LoginTls
    {
        /// <summary>The gateway session over TLS ("tls").</summary>
        public bool Gateway { get; set; }

        /// <summary>The balance server and the web services of the service table over HTTPS ("webtls").</summary>
        public bool Web { get; set; }

        /// <summary>A PEM file of the trusted CAs, for both ("tlscafile"); null: the system's trust store.</summary>
        public string CaFile { get; set; }

        /// <summary>
        /// The name verified for the login's host ("tlsname": the balance server, or the gateway
        /// when connected to directly); null: the host itself. Any other server is verified against its own address.
        /// </summary>
        public string ServerName { get; set; }

        internal void Check()
        {
            if (CaFile != null && CaFile.Length == 0) throw new ArgumentException("the CA file is empty: null for the system's trust store", nameof(CaFile));
            if (ServerName != null && ServerName.Length == 0) throw new ArgumentException("the server name is empty: null for the host itself", nameof(ServerName));
        }

        /// <summary>Adds the "loginserver" members asked for: absent ones keep the session plain.</summary>
        internal void AddMembers(IDictionary<string, object> param)
        {
            if (Gateway) param["tls"] = 1;
            if (Web) param["webtls"] = 1;
            if (CaFile != null) param["tlscafile"] = CaFile;
            if (ServerName != null) param["tlsname"] = ServerName;
        }
    }
}
