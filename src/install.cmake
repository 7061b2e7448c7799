# Installation layout: executable, desktop integration, Windows resources and deployment.
